// One line of text rendered into a one-bit bitmap 16 pixels high, packed column by column in
// blocks of 16 columns: block k (32 bytes) covers columns 16k to 16k + 15; its bytes 0 to 15 hold
// rows 0 to 7 of those columns (bit n = row n, row 0 at the top) and bytes 16 to 31 rows 8 to 15.
// A set bit is a lit (inked) pixel. The width is the smallest multiple of 16 that holds the last
// lit column, and at least 16.
//
// The text is laid out on one line of at most 640 pixels in the given font (a character the font
// lacks comes from another installed face); no glyph straddles pixel 128 or pixel 256: the first
// glyph that would reach past a border is moved to begin exactly on it, with every later glyph.
// Each glyph is then drawn at 16 points in the face that laid it out, its baseline 3 pixels
// above the bottom edge, whatever the size of the given font. A character no installed face has
// keeps its place as blank columns; what lies beyond the 640-pixel line is cut off.
//
// Stateless: any thread, no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace vardausb {

class ConvertStringToBitmap {
 public:
  // One drawn glyph: its x position after the border shifts, its index in its face, and the face.
  struct GlyphRecord {
    float glyphPoint = 0;
    uint32_t glyphIndex = 0;
    std::string fontName;  // the face's PostScript name
  };

  static constexpr int kHeight = 16;
  static constexpr int kLineWidth = 640;
  static constexpr int kBlockColumns = 16;

  // The packed bitmap of a UTF-8 text; its length (2 x width) is also written to imageLength
  // when given. A text that yields no glyph gives 16 blank columns (32 zero bytes).
  static std::vector<uint8_t> convertToBitmap(std::string_view text, uint32_t* imageLength,
                                              const graphics::Font& font);

  // The steps, in order.
  // The glyphs to draw, in order; empty when no glyph qualifies.
  static std::vector<GlyphRecord> getGlyphInfo(std::string_view text, const graphics::Font& font);
  // The glyphs drawn into a picture 16 rows high and wide enough for a 16-pixel glyph after the
  // last position (ink dark on white); none for no glyph.
  static std::optional<graphics::Image> glyphToBitmap(const std::vector<GlyphRecord>& glyphs);
  // Packs a picture's dark pixels as above; rows beyond the 16th are not read.
  static std::vector<uint8_t> optimizeImage(const graphics::Image& image, uint32_t* optimizedLength);
};

}  // namespace vardausb
