// Text rendered into the packed 16-row bitmaps of the device access library.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "deviceaccess/Private/Sources/ConvertStringToBitmap/ConvertStringToBitmap.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/TextRun.h"

// fontconfig loses a few bytes while it parses its configuration files; the leak checker of the
// sanitizer build looks past them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using vardausb::ConvertStringToBitmap;

namespace {

graphics::Font font(const char* name, float size) {
  auto f = graphics::Font::named(name, size);
  EXPECT_TRUE(f) << name;
  return *f;
}

// The packed bitmap read back into a picture, with the packing's own rule.
graphics::Image unpack(const std::vector<uint8_t>& bytes) {
  const int width = static_cast<int>(bytes.size() / 2);
  graphics::Image image(width, 16);
  for (int c = 0; c < width; ++c)
    for (int r = 0; r < 16; ++r) {
      const uint8_t byte = bytes[static_cast<size_t>(32 * (c / 16) + c % 16 + (r < 8 ? 0 : 16))];
      if (byte >> (r % 8) & 1) image.setPixel(c, 15 - r, graphics::Colour::black);
    }
  return image;
}

// The pen positions of the text laid out on one line.
std::vector<graphics::PlacedGlyph> layout(const std::string& text, const graphics::Font& f) {
  auto lines = graphics::layOutText(graphics::TextRun(text, graphics::TextStyle{f, graphics::Colour::black, std::nullopt, {}}));
  return lines.empty() ? std::vector<graphics::PlacedGlyph>{} : lines.front().glyphs;
}

}  // namespace

TEST(ConvertStringToBitmapTest, PacksLitPixelsColumnByColumnInBlocksOfSixteen) {
  struct Case {
    const char* what;
    int width;                                   // of the picture packed
    std::vector<std::pair<int, int>> lit;        // (column, row from the top)
    size_t length;
    std::map<size_t, uint8_t> bytes;             // every other byte is 0
  };
  const Case cases[] = {
      {"a blank line", 16, {}, 32, {}},
      {"a blank wide picture still gives one block", 64, {}, 32, {}},
      {"row 0 is bit 0 of the column's first byte", 16, {{0, 0}}, 32, {{0, 0x01}}},
      {"row 7 is bit 7", 16, {{0, 7}}, 32, {{0, 0x80}}},
      {"row 8 is bit 0 sixteen bytes later", 16, {{0, 8}}, 32, {{16, 0x01}}},
      {"a full column", 16, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 15}},
       32, {{3, 0xFF}, {19, 0x81}}},
      {"the last column of the first block", 16, {{15, 15}}, 32, {{31, 0x80}}},
      {"32 wide: column 16 opens the second block", 32, {{16, 0}, {31, 9}}, 64, {{32, 0x01}, {63, 0x02}}},
      {"48 wide", 48, {{1, 2}, {40, 3}, {47, 14}}, 96, {{1, 0x04}, {72, 0x08}, {95, 0x40}}},
      {"blank columns at the right are cut to the next block", 64, {{17, 4}}, 64, {{33, 0x10}}},
      {"a lit column at 47 keeps three blocks", 64, {{47, 0}}, 96, {{79, 0x01}}},
  };
  for (const Case& c : cases) {
    graphics::Image image(c.width, 16);
    for (auto [column, row] : c.lit) image.setPixel(column, 15 - row, graphics::Colour::black);
    uint32_t length = 0;
    const auto out = ConvertStringToBitmap::optimizeImage(image, &length);
    ASSERT_EQ(out.size(), c.length) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
    for (size_t i = 0; i < out.size(); ++i) {
      const auto expected = c.bytes.count(i) ? c.bytes.at(i) : uint8_t{0};
      EXPECT_EQ(out[i], expected) << c.what << ", byte " << i;
    }
  }
}

TEST(ConvertStringToBitmapTest, ATextWithoutGlyphsGivesSixteenBlankColumns) {
  // No text, only spaces' absence of ink, and a character no installed face has.
  for (const std::string text : {"", "\u0378\u0379"}) {
    uint32_t length = 99;
    const auto out = ConvertStringToBitmap::convertToBitmap(text, &length, font("Arial", 12));
    EXPECT_EQ(length, 32u) << text;
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0)) << text;
  }
  EXPECT_TRUE(ConvertStringToBitmap::getGlyphInfo("", font("Arial", 12)).empty());
  EXPECT_FALSE(ConvertStringToBitmap::glyphToBitmap({}));
}

TEST(ConvertStringToBitmapTest, OneCharacterIsOneGlyphDrawnAtSixteenPointsAndPackedTopRowFirst) {
  const auto records = ConvertStringToBitmap::getGlyphInfo("H", font("Arial", 10));
  ASSERT_EQ(records.size(), 1u);  // the line's end gives no glyph of its own
  EXPECT_EQ(records[0].glyphPoint, 0);
  const auto picture = ConvertStringToBitmap::glyphToBitmap(records);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 16);
  EXPECT_EQ(picture->height(), 16);
  // Drawn at 16 points whatever the layout's size: an "H" of Arial 16 is 12 rows high, standing
  // on the baseline 3 pixels above the bottom.
  int top = 16, bottom = -1;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (picture->isDark(c, r)) top = std::min(top, r), bottom = std::max(bottom, r);
  EXPECT_EQ(bottom, 12);
  EXPECT_GE(bottom - top + 1, 11);

  uint32_t length = 0;
  const auto out = ConvertStringToBitmap::convertToBitmap("H", &length, font("Arial", 10));
  EXPECT_EQ(length, 32u);
  EXPECT_TRUE(unpack(out).samePixels(*picture));
}

TEST(ConvertStringToBitmapTest, EachGlyphIsDrawnInTheFaceThatLaidItOut) {
  // Arial has no Chinese: the layout takes the character from another face, and so does the drawing.
  const auto records = ConvertStringToBitmap::getGlyphInfo("A\u738b", font("Arial", 12));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fontName, font("Arial", 12).postScriptName());
  EXPECT_NE(records[1].fontName, records[0].fontName);
  const auto picture = ConvertStringToBitmap::glyphToBitmap(records);
  ASSERT_TRUE(picture);
  int ink = 0;
  for (int c = static_cast<int>(records[1].glyphPoint); c < picture->width(); ++c)
    for (int r = 0; r < 16; ++r) ink += picture->isDark(c, r);
  EXPECT_GT(ink, 20);  // the character, not an empty box
}

TEST(ConvertStringToBitmapTest, NoGlyphStraddlesTheBordersAt128And256) {
  // Laid out at the size the glyphs are drawn, so that their ink stays within their advance.
  const auto f = font("Arial", 16);
  const std::string text(40, 'W');
  const auto placed = layout(text, f);
  const auto records = ConvertStringToBitmap::getGlyphInfo(text, f);
  ASSERT_EQ(records.size(), placed.size());
  const int advance = placed[0].advance;
  ASSERT_NE(128 % advance, 0) << "the case needs a glyph across the border";
  int moved128 = -1, moved256 = -1;
  for (size_t i = 0; i < records.size(); ++i) {
    const float start = records[i].glyphPoint, end = start + advance;
    for (int border : {128, 256}) EXPECT_FALSE(start < border && end > border) << "glyph " << i << " at " << start;
    if (moved128 < 0 && start >= 128) moved128 = static_cast<int>(i);
    if (moved256 < 0 && start >= 256) moved256 = static_cast<int>(i);
  }
  ASSERT_GT(moved128, 0);
  ASSERT_GT(moved256, moved128);
  EXPECT_EQ(records[static_cast<size_t>(moved128)].glyphPoint, 128);
  EXPECT_EQ(records[static_cast<size_t>(moved256)].glyphPoint, 256);
  // Between and after the borders the glyphs keep their spacing.
  for (size_t i = 1; i < records.size(); ++i) {
    if (static_cast<int>(i) == moved128 || static_cast<int>(i) == moved256) continue;
    EXPECT_EQ(records[i].glyphPoint - records[i - 1].glyphPoint, advance) << "glyph " << i;
  }
  // Before the border, the picture leaves the gap blank.
  const auto out = ConvertStringToBitmap::convertToBitmap(text, nullptr, f);
  const auto picture = unpack(out);
  const int gapStart = static_cast<int>(records[static_cast<size_t>(moved128) - 1].glyphPoint) + advance;
  for (int c = gapStart; c < 128; ++c)
    for (int r = 0; r < 16; ++r) EXPECT_FALSE(picture.isDark(c, r)) << "column " << c;
}

TEST(ConvertStringToBitmapTest, AGlyphThatBeginsOnTheBorderStaysAndTheNextKeepsItsPlace) {
  // Characters of Arial 12 whose advances add up to exactly 128, then three more.
  const auto f = font("Arial", 12);
  std::map<char, int> advances;
  for (char c = '!'; c <= 'z'; ++c) advances[c] = layout(std::string(1, c) + "x", f)[0].advance;
  std::string prefix;
  for (const auto& [a, wa] : advances) {
    for (const auto& [b, wb] : advances) {
      for (int i = 1; i * wa <= 128 && prefix.empty(); ++i)
        if ((128 - i * wa) % wb == 0) prefix = std::string(static_cast<size_t>(i), a) + std::string(static_cast<size_t>((128 - i * wa) / wb), b);
    }
  }
  ASSERT_FALSE(prefix.empty()) << "no two characters reach 128 together";
  const std::string text = prefix + "ABC";
  const auto records = ConvertStringToBitmap::getGlyphInfo(text, f);
  const auto placed = layout(text, f);
  ASSERT_EQ(records.size(), placed.size());
  // Nothing moves: the glyph on the border is where the layout put it, and so is the next one.
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].glyphPoint, placed[i].x) << "glyph " << i;
}

TEST(ConvertStringToBitmapTest, AMissingCharacterKeepsItsPlaceAndALongTextIsCutAtTheLineEnd) {
  const auto f = font("Arial", 12);
  const auto withGap = ConvertStringToBitmap::getGlyphInfo("A\u0378B", f);
  ASSERT_EQ(withGap.size(), 2u);
  const auto placed = layout("A\u0378B", f);
  EXPECT_EQ(withGap[1].glyphPoint, placed[2].x);
  EXPECT_GT(withGap[1].glyphPoint, placed[0].advance);

  // Far wider than the 640-pixel line: one line, cut where the line ends.
  const std::string text(200, 'M');
  const auto records = ConvertStringToBitmap::getGlyphInfo(text, f);
  const int advance = layout("M", f)[0].advance;
  EXPECT_EQ(records.size(), static_cast<size_t>(640 / advance));
  for (size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i].glyphPoint, records[i - 1].glyphPoint);
  uint32_t length = 0;
  const auto out = ConvertStringToBitmap::convertToBitmap(text, &length, f);
  EXPECT_EQ(out.size(), length);
  EXPECT_LE(length, 2u * (640 + 2 * 16 + 16));
}
