#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextArt.h"
#include "platform/graphics/TextLayout.h"

namespace graphics {
namespace {

Font font(const char* name, float size) {
  auto found = Font::named(name, size);
  if (!found) throw std::runtime_error(std::string("font missing: ") + name);
  return *found;
}

TextStyle style(const char* name, float size, Alignment alignment = Alignment::left, float maximumLineHeight = 0,
                Colour foreground = Colour::black, std::optional<Colour> background = Colour::white) {
  return TextStyle{font(name, size), foreground, background, ParagraphStyle{alignment, maximumLineHeight}};
}

Image drawnInRect(const TextRun& run, Rect rect, int width = 120, int height = 80) {
  Image image(width, height);
  Canvas(image).drawText(run, rect);
  return image;
}

// Bounding box of the dark pixels, drawing coordinates.
PixelBox inkBox(const Image& image) {
  PixelBox box{image.width(), image.height(), 0, 0};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == Colour::black) box = {std::min(box.left, x), std::min(box.bottom, y),
                                                     std::max(box.right, x + 1), std::max(box.top, y + 1)};
  return box;
}

void expectSamePixels(const Image& actual, const Image& expected) {
  EXPECT_TRUE(actual.samePixels(expected)) << "drawn:\n" << textArt(actual) << "expected:\n" << textArt(expected);
}

// Courier 14 for ASCII, the 16-pixel CJK font for the rest, as the screens style their texts.
TextRun mixedRun(std::string_view utf8) {
  TextRun run(utf8, style("Courier", 14));
  for (std::size_t i = 0; i < run.length(); ++i)
    if (run.text()[i] > 0x7F) run.setStyle(i, 1, style("Apple LiGothic", 16));
  return run;
}

TEST(TextTest, WrappingBreaksAtSpacesAroundCjkCharactersAndInsideOverlongWords) {
  // Courier 14 advances 8 pixels, the CJK font 16: a 40-pixel line holds five Latin or two
  // CJK characters.
  struct Case {
    const char* text;
    const char* sameAs;
  };
  const Case cases[] = {
      {"aaa bbb ccc", "aaa\nbbb\nccc"},
      {"aa bb", "aa bb"},  // exactly 40 pixels: fits
      {"abcdefghij", "abcde\nfghij"},
      {"ab   cd", "ab\ncd"},  // spaces hang at the end of the line
      {"\u4e2d\u6587\u4e2d\u6587\u4e2d", "\u4e2d\u6587\n\u4e2d\u6587\n\u4e2d"},
      {"\u4e2dabcd", "\u4e2d\nabcd"},  // a Latin word after a CJK character moves whole
      {"ab\u4e2d\u6587", "ab\u4e2d\n\u6587"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Rect rect{4, 2, 40, 70};
    expectSamePixels(drawnInRect(mixedRun(c.text), rect), drawnInRect(mixedRun(c.sameAs), rect));
    EXPECT_EQ(mixedRun(c.text).size(40), mixedRun(c.sameAs).size());
  }
}

TEST(TextTest, LinesThatDoNotFitTheHeightAreDroppedWithAllThatFollow) {
  const TextStyle s = style("Courier", 14);
  const TextRun run("aaa bbb ccc", s);
  const Size wrapped = run.size(40);
  ASSERT_EQ(wrapped.height, 3 * font("Courier", 14).lineHeight());

  // Exactly high enough: all three lines; one pixel less: the third line goes.
  expectSamePixels(drawnInRect(run, {0, 0, 40, wrapped.height}), drawnInRect(TextRun("aaa\nbbb\nccc", s), {0, 0, 40, wrapped.height}));
  expectSamePixels(drawnInRect(run, {0, 0, 40, wrapped.height - 1}), drawnInRect(TextRun("aaa\nbbb", s), {0, 0, 40, wrapped.height - 1}));
  // Not even one line fits: nothing at all.
  EXPECT_EQ(drawnInRect(run, {0, 0, 40, 10}).darkPixelCount(), 0);
}

TEST(TextTest, MeasuredSizeIsWhatDrawingAtAPointCovers) {
  const TextStyle latin = style("Courier", 14);
  TextRun mixed("Call \u4e2d\u6587", latin);
  mixed.setStyle(5, 2, style("Apple LiGothic", 16));
  const TextRun runs[] = {
      TextRun("Hello, world", latin),
      TextRun("12:45", style("Courier", 22)),
      TextRun("two\nlines here", style("Courier", 12, Alignment::right)),
      mixed,
      TextRun("Jyg", style("Arial", 14)),
  };
  for (const TextRun& run : runs) {
    SCOPED_TRACE(run.utf8());
    const Size size = run.size();
    const Point at{7, 5};
    Image image(160, 80);
    Canvas(image).drawText(run, at);
    const PixelBox ink = inkBox(image);
    EXPECT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 7);
    EXPECT_GE(ink.bottom, 5);
    EXPECT_LE(ink.right, 7 + size.width);
    EXPECT_LE(ink.top, 5 + size.height);
    // A rectangle of exactly the measured size shows the same picture.
    expectSamePixels(drawnInRect(run, {at.x, at.y, size.width, size.height}, 160, 80), image);
    // Wrapping at the measured width changes nothing.
    EXPECT_EQ(run.size(size.width), size);
  }
  EXPECT_EQ(TextRun("", latin).size(), (Size{0, 0}));
}

TEST(TextTest, AlignmentPlacesEachLineInTheRectangle) {
  const TextRun left("ab", style("Courier", 14, Alignment::left));
  const int width = static_cast<int>(left.size().width);
  ASSERT_EQ(width, 16);
  const Image expectedRight = drawnInRect(left, {96 - 16, 32, 16, 16}, 96, 64);
  const Image expectedCentre = drawnInRect(left, {40, 32, 16, 16}, 96, 64);
  expectSamePixels(drawnInRect(TextRun("ab", style("Courier", 14, Alignment::right)), {0, 32, 96, 16}, 96, 64), expectedRight);
  expectSamePixels(drawnInRect(TextRun("ab", style("Courier", 14, Alignment::centred)), {0, 32, 96, 16}, 96, 64), expectedCentre);
}

TEST(TextTest, BackgroundIsPaintedOnlyBehindTheGlyphs) {
  const TextRun marked("ab", style("Courier", 14, Alignment::left, 16, Colour::white, Colour::black));
  const Image image = drawnInRect(marked, {8, 32, 88, 16}, 96, 64);
  const int lineHeight = font("Courier", 14).lineHeight();
  // Behind the two glyphs, over the line's height from the top of the row: black except the
  // white ink of the letters; everything else in the row stays white.
  int white = 0;
  for (int y = 48 - lineHeight; y < 48; ++y)
    for (int x = 8; x < 24; ++x) white += image.pixel(x, y) == Colour::white;
  EXPECT_GT(white, 0);
  EXPECT_EQ(image.darkPixelCount(), 16 * lineHeight - white);
  EXPECT_EQ(inkBox(image), (PixelBox{8, 48 - lineHeight, 24, 48}));

  // An empty run leaves the rectangle white.
  EXPECT_EQ(drawnInRect(TextRun("", style("Courier", 14, Alignment::left, 16, Colour::white, Colour::black)),
                        {0, 0, 96, 16}).darkPixelCount(), 0);
}

TEST(TextTest, AClampedLineLosesItsDescentFirst) {
  // "Apple LiGothic" 16 is taller than 16 pixels by its metrics; clamped to 16, the CJK glyph
  // must still stand whole inside the row.
  const Font cjk = font("Apple LiGothic", 16);
  ASSERT_GT(cjk.lineHeight(), 16);
  const TextRun run("\u4e2d", style("Apple LiGothic", 16, Alignment::left, 16));
  const auto lines = layOutText(run);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].height, 16);
  EXPECT_EQ(lines[0].baseline, std::max(0, cjk.descent() - (cjk.lineHeight() - 16)));
  const Image image = drawnInRect(run, {0, 16, 96, 16}, 96, 64);
  Image unclipped(96, 64);
  Canvas(unclipped).drawText(run, Point{0, 16});  // no clipping at a point
  const PixelBox ink = inkBox(image);
  EXPECT_GE(ink.bottom, 16);
  EXPECT_LE(ink.top, 32);
  EXPECT_EQ(image.darkPixelCount(), inkBox(unclipped).empty() ? 0 : unclipped.darkPixelCount());
}

TEST(TextTest, EachCharacterIsDrawnInTheFontItsStyleAsksFor) {
  // Five Latin letters and a space in Courier, one CJK character in the CJK font, on one line.
  TextRun run("Hello \u4e2d", style("Courier", 14));
  run.setStyle(6, 1, style("Apple LiGothic", 16));
  const auto lines = layOutText(run);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].glyphs.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[0].glyphs[i].font.family(), "Nimbus Mono PS");
  EXPECT_EQ(lines[0].glyphs[6].font.family(), "AR PL UMing TW");
  EXPECT_EQ(lines[0].glyphs[6].x, 6 * 8);
  EXPECT_NE(lines[0].glyphs[6].glyphIndex, 0u);

  // Asked for in Courier, which lacks it, the character still comes out, from another face.
  const auto fallback = layOutText(TextRun("\u4e2d", style("Courier", 14)));
  EXPECT_NE(fallback[0].glyphs[0].font.family(), "Nimbus Mono PS");
  EXPECT_NE(fallback[0].glyphs[0].glyphIndex, 0u);
}

TEST(TextTest, ASurrogatePairIsOneCharacterWithTheStyleOfItsFirstUnit) {
  // U+2000B, a CJK character outside the basic plane: units 1 and 2.
  TextRun run(u"a\U0002000Bb", style("Courier", 14));
  ASSERT_EQ(run.length(), 4u);
  run.setStyle(1, 1, style("Apple LiGothic", 16));  // only the first unit of the pair
  const auto lines = layOutText(run);
  ASSERT_EQ(lines[0].glyphs.size(), 3u);
  EXPECT_EQ(lines[0].glyphs[1].character, U'\U0002000B');
  EXPECT_EQ(lines[0].glyphs[1].position, 1u);
  EXPECT_EQ(lines[0].glyphs[2].position, 3u);
  EXPECT_NE(lines[0].glyphs[1].font.family(), "Nimbus Mono PS");

  // A lone half of a pair is drawn as a replacement character, not dropped or misread.
  const auto lone = layOutText(TextRun(std::u16string(u"a") + char16_t(0xD840) + u"b", style("Courier", 14)));
  ASSERT_EQ(lone[0].glyphs.size(), 3u);
  EXPECT_EQ(lone[0].glyphs[1].character, U'\uFFFD');
}

TEST(TextTest, DrawingTextIsLoggedWithItsStyles) {
  TextRun run("Menu \u4e2d", style("Courier", 12, Alignment::centred, 16));
  run.setStyle(5, 1, style("Apple LiGothic", 12, Alignment::centred, 16));
  Image image(96, 64);
  Canvas(image).drawText(run, Rect{0, 48, 96, 16});
  Canvas(image).drawText(TextRun("x", style("Courier", 14, Alignment::left, 0, Colour::white, std::nullopt)), Point{1.5f, 2});
  EXPECT_EQ(image.drawingLog(),
            (std::vector<std::string>{
                "drawText(\"Menu \u4e2d\" [Courier 12 black on white centred max 16 x5 | Apple LiGothic 12 black on "
                "white centred max 16 x1] in 0, 48, 96, 16)",
                "drawText(\"x\" [Courier 14 white on clear left max 0 x1] at 1.5, 2)",
            }));
}

}  // namespace
}  // namespace graphics
