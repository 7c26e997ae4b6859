#include "deviceaccess/Private/Sources/ConvertStringToBitmap/ConvertStringToBitmap.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/TextRun.h"

namespace vardausb {

namespace {

constexpr float kGlyphSize = 16.0f;
constexpr float kBaseline = 3.0f;
constexpr int kBorders[] = {128, 256};

}  // namespace

std::vector<uint8_t> ConvertStringToBitmap::convertToBitmap(std::string_view text, uint32_t* imageLength,
                                                            const graphics::Font& font) {
  const std::vector<GlyphRecord> glyphs = getGlyphInfo(text, font);
  // No glyph: the blank 16 columns, so that the caller always gets a buffer.
  const graphics::Image image = glyphToBitmap(glyphs).value_or(graphics::Image(kBlockColumns, kHeight));
  return optimizeImage(image, imageLength);
}

std::vector<ConvertStringToBitmap::GlyphRecord> ConvertStringToBitmap::getGlyphInfo(std::string_view text,
                                                                                    const graphics::Font& font) {
  const graphics::TextRun run(text, graphics::TextStyle{font, graphics::Colour::black, std::nullopt, {}});
  const std::vector<graphics::TextLine> lines = graphics::layOutText(run);
  if (lines.empty()) return {};

  // One line: a line break ends the text, and glyphs that do not fit the layout line are cut.
  std::vector<graphics::PlacedGlyph> placed;
  const int x0 = lines.front().glyphs.empty() ? 0 : lines.front().glyphs.front().x;
  for (const graphics::PlacedGlyph& g : lines.front().glyphs) {
    if (g.x - x0 + g.advance > kLineWidth) break;
    placed.push_back(g);
  }

  // The first glyph whose successor would begin past 128 is moved to begin exactly at 128, and
  // every later glyph with it; then the same at 256. A glyph that already begins on a border
  // needs no shift, and that border is done.
  std::vector<GlyphRecord> records;
  float shift128 = 0, shift256 = 0;
  bool done128 = false, done256 = false;
  for (size_t i = 0; i < placed.size(); ++i) {
    const graphics::PlacedGlyph& g = placed[i];
    const float next = static_cast<float>((i + 1 < placed.size() ? placed[i + 1].x : g.x + g.advance) - x0);
    float x = static_cast<float>(g.x - x0);
    if (!done128 && next > kBorders[0]) {
      shift128 = kBorders[0] - x;
      done128 = true;
    }
    x += shift128;
    if (done128 && !done256 && next + shift128 > kBorders[1]) {
      shift256 = kBorders[1] - x;
      done256 = true;
    }
    x += shift256;
    if (g.glyphIndex != 0) records.push_back({x, g.glyphIndex, g.font.postScriptName()});
  }
  return records;
}

std::optional<graphics::Image> ConvertStringToBitmap::glyphToBitmap(const std::vector<GlyphRecord>& glyphs) {
  if (glyphs.empty()) return std::nullopt;
  // Room for a 16-pixel glyph after the last position, in whole blocks of 16 columns.
  const int width = static_cast<int>(glyphs.back().glyphPoint + 31) & ~15;
  graphics::Image image(width, kHeight, graphics::Colour::white);
  graphics::Canvas canvas(image);
  std::map<std::string, std::optional<graphics::Font>> faces;
  for (const GlyphRecord& record : glyphs) {
    auto face = faces.find(record.fontName);
    if (face == faces.end()) face = faces.emplace(record.fontName, graphics::Font::named(record.fontName, kGlyphSize)).first;
    if (!face->second) continue;
    canvas.drawGlyph(*face->second, record.glyphIndex, graphics::Point{record.glyphPoint, kBaseline},
                     graphics::Colour::black);
  }
  return image;
}

std::vector<uint8_t> ConvertStringToBitmap::optimizeImage(const graphics::Image& image, uint32_t* optimizedLength) {
  // The last column with a lit pixel decides the width.
  int lastLit = -1;
  for (int c = image.width() - 1; c >= 0 && lastLit < 0; --c)
    for (int r = 0; r < kHeight; ++r)
      if (image.isDark(c, r)) {
        lastLit = c;
        break;
      }
  const int width = lastLit < 0 ? kBlockColumns : (lastLit + kBlockColumns) / kBlockColumns * kBlockColumns;

  std::vector<uint8_t> out(static_cast<size_t>(kHeight / 8 * width), 0);
  for (int c = 0; c < width; ++c) {
    uint16_t word = 0;
    for (int r = 0; r < kHeight; ++r)
      if (image.isDark(c, r)) word |= static_cast<uint16_t>(1u << r);
    const size_t at = static_cast<size_t>(2 * kBlockColumns * (c / kBlockColumns) + c % kBlockColumns);
    out[at] = static_cast<uint8_t>(word & 0xFF);
    out[at + kBlockColumns] = static_cast<uint8_t>(word >> 8);
  }
  if (optimizedLength) *optimizedLength = static_cast<uint32_t>(out.size());
  return out;
}

}  // namespace vardausb
