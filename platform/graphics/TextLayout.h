// Line layout of a styled text run, shared by measuring and drawing so that both always agree.
//
// Rules:
//  - Each character takes the font of its style; a character that font lacks is taken from
//    another installed face of the same size (fontconfig's choice), else drawn as the font's
//    missing-glyph box. Pen advances are whole pixels.
//  - "\n", "\r", "\r\n", U+2028 and U+2029 end a line; a tab is laid out as a space; other
//    control characters take no room.
//  - Wrapping (when a width is given): lines break after spaces and on either side of a CJK
//    character. Spaces at the end of a line hang past the width and do not count in its width.
//    A word wider than the width is broken between characters; a line always keeps at least
//    one character.
//  - A line is as high as the largest ascent plus the largest descent of the fonts on it.
//    When that exceeds the maximum line height of its paragraph style (that of its first
//    character), the line is cut to the maximum, the excess taken off the descent first
//    and then off the ascent.
//  - Alignment is that of the paragraph style of the line's first character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextRun.h"

namespace graphics {

struct PlacedGlyph {
  Font font;               // the font that draws it: the style's, or the fallback
  uint32_t glyphIndex = 0;
  char32_t character = 0;
  std::size_t position = 0;  // the character's first UTF-16 unit in the run
  int x = 0;                 // pen position from the line's left edge
  int advance = 0;
  bool isSpace = false;
};

struct TextLine {
  std::vector<PlacedGlyph> glyphs;
  int width = 0;     // up to the end of the last non-space glyph
  int height = 0;
  int baseline = 0;  // from the line's bottom edge up to the baseline
  Alignment alignment = Alignment::left;
};

// Lays out the run; without a wrap width every line is as long as its text.
std::vector<TextLine> layOutText(const TextRun& run, std::optional<int> wrapWidth = std::nullopt);

// The widest line by the sum of the line heights.
Size measureLines(const std::vector<TextLine>& lines);

}  // namespace graphics
