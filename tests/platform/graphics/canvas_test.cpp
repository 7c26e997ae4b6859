#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextArt.h"

namespace graphics {
namespace {

TEST(ImageTest, OriginIsBottomLeftAndRasterRowsCountFromTheTop) {
  Image image(5, 3);
  image.setPixel(0, 0, Colour::black);  // bottom-left in drawing coordinates
  image.setPixel(4, 2, Colour::black);  // top-right
  EXPECT_TRUE(image.isDark(0, 2));
  EXPECT_TRUE(image.isDark(4, 0));
  EXPECT_EQ(image.darkPixelCount(), 2);
  EXPECT_EQ(image.pixelAt(0, 2), Colour::black);
  EXPECT_EQ(image.pixel(1, 0), Colour::white);
  // Outside the image: reads are white, writes do nothing.
  image.setPixel(-1, 0, Colour::black);
  image.setPixel(5, 0, Colour::black);
  EXPECT_EQ(image.pixel(-1, 0), Colour::white);
  EXPECT_EQ(image.darkPixelCount(), 2);
}

TEST(CanvasTest, FillCoversPixelsWhoseCentresLieInside) {
  struct Case {
    Rect rect;
    PixelBox expected;
  };
  const Case cases[] = {
      {{0, 0, 96, 64}, {0, 0, 96, 64}},
      {{0.5f, 0.5f, 1, 1}, {0, 0, 1, 1}},        // centre (0.5, 0.5) on the inclusive edge
      {{0.6f, 0, 1, 1}, {1, 0, 2, 1}},           // just past the centre of column 0
      {{0.4f, 0, 0.2f, 1}, {0, 0, 1, 1}},        // narrow but over a centre
      {{0.2f, 0, 0.2f, 1}, {}},                  // narrow and between centres
      {{41.142857f, 7.68f, 13.714286f, 3.84f}, {41, 8, 55, 12}},  // a volume bar
      {{0, 44.8f, 96, 16}, {0, 45, 96, 61}},     // the volume title's row
      {{3, 3, -1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(formatNumber(c.rect.x) + ", " + formatNumber(c.rect.y) + ", " + formatNumber(c.rect.width));
    EXPECT_EQ(pixelsOf(c.rect), c.expected);
    Image image(96, 64);
    Canvas(image).fillRect(c.rect, Colour::black);
    EXPECT_EQ(image.darkPixelCount(), c.expected.width() * c.expected.height() * !c.expected.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(image.pixel(c.expected.left, c.expected.bottom), Colour::black);
      EXPECT_EQ(image.pixel(c.expected.right - 1, c.expected.top - 1), Colour::black);
    }
  }
}

TEST(CanvasTest, RectanglesSharingAnEdgeNeitherOverlapNorLeaveAGap) {
  for (float edge : {10.3f, 10.5f, 10.7f}) {
    const PixelBox a = pixelsOf({0, 0, edge, 1});
    const PixelBox b = pixelsOf({edge, 0, 15.3f - edge, 1});
    EXPECT_EQ(a.right, b.left) << edge;
    EXPECT_EQ(b.right, pixelsOf({0, 0, 15.3f, 1}).right) << edge;
  }
}

TEST(CanvasTest, OutlineIsTheRingOfTheFilledPixels) {
  Image image(20, 12);
  Canvas canvas(image);
  canvas.outlineRect({2.2f, 3, 5, 4}, Colour::black);  // covers columns 2..6, rows 3..6
  EXPECT_EQ(image.darkPixelCount(), 2 * 5 + 2 * 2);
  for (auto [x, y] : {std::pair{2, 3}, {6, 3}, {2, 6}, {6, 6}, {4, 3}, {2, 5}})
    EXPECT_EQ(image.pixel(x, y), Colour::black) << x << "," << y;
  EXPECT_EQ(image.pixel(4, 5), Colour::white);  // inside
  EXPECT_EQ(image.pixel(7, 3), Colour::white);  // outside

  // Too thin to cover a column: the column under the middle, as a vertical line.
  Image line(20, 12);
  Canvas(line).outlineRect({10, 0, 0, 8}, Colour::black);
  EXPECT_EQ(line.darkPixelCount(), 8);
  EXPECT_EQ(line.pixel(10, 7), Colour::black);
}

TEST(CanvasTest, ImagesAreCopiedWholeIncludingTheirWhitePixels) {
  Image icon(3, 2);
  icon.setName("check.png");
  icon.setPixel(0, 0, Colour::black);  // bottom-left of the icon; the rest is white

  Image canvasImage(6, 4, Colour::black);
  Canvas canvas(canvasImage);
  canvas.drawImage(icon, {1, 1});
  EXPECT_EQ(canvasImage.pixel(1, 1), Colour::black);
  EXPECT_EQ(canvasImage.pixel(2, 1), Colour::white);  // white replaced the black underneath
  EXPECT_EQ(canvasImage.pixel(3, 2), Colour::white);
  EXPECT_EQ(canvasImage.pixel(4, 1), Colour::black);  // beside the icon: untouched
  EXPECT_EQ(canvasImage.darkPixelCount(), 24 - 5);

  // Partly outside: clipped, no harm.
  canvas.drawImage(icon, {4.6f, 3});
  EXPECT_EQ(canvasImage.pixel(5, 3), Colour::black);  // the icon's bottom-left pixel
  EXPECT_EQ(canvasImage.drawingLog().back(), "drawImage(check.png 3x2, 4.6, 3)");
}

TEST(CanvasTest, EveryCallIsLogged) {
  Image image(96, 64);
  Canvas canvas(image);
  canvas.fillRect({0, 0, 96, 64}, Colour::white);
  canvas.outlineRect({6.857143f, 39.68f, 82.285713f, 3.84f}, Colour::black);
  canvas.drawImage(Image(8, 16), {0, 32});
  EXPECT_EQ(image.drawingLog(), (std::vector<std::string>{
                                    "fillRect(0, 0, 96, 64, white)",
                                    "outlineRect(6.8571, 39.68, 82.2857, 3.84, black)",
                                    "drawImage(image 8x16, 0, 32)",
                                }));
}

TEST(TextArtTest, TwoPixelRowsPerLineWithHalfBlocks) {
  Image image(4, 3);
  image.setPixel(0, 2, Colour::black);  // top row
  image.setPixel(1, 1, Colour::black);  // second row
  image.setPixel(2, 2, Colour::black);
  image.setPixel(2, 1, Colour::black);
  image.setPixel(3, 0, Colour::black);  // third row, alone in the last line
  EXPECT_EQ(textArt(image, false), "\u2580\u2584\u2588 \n   \u2580\n");
  EXPECT_EQ(textArt(Image(2, 1)), "\u250C\u2500\u2500\u2510\n\u2502  \u2502\n\u2514\u2500\u2500\u2518\n");
}

}  // namespace
}  // namespace graphics
