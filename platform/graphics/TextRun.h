// A styled text run: a text with, for each character position, a font, a foreground colour, a
// background colour and a paragraph style. Positions are UTF-16 code units, as the screens
// count them; where the two units of a surrogate pair carry different styles, the character
// is drawn with the style of its first unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace graphics {

enum class Alignment : uint8_t { left, right, centred };

struct ParagraphStyle {
  Alignment alignment = Alignment::left;
  float maximumLineHeight = 0;  // 0: no limit
  bool operator==(const ParagraphStyle&) const = default;
};

struct TextStyle {
  Font font;
  Colour foreground = Colour::black;
  std::optional<Colour> background;  // painted behind the glyphs only; none: left as it is
  ParagraphStyle paragraph;
  bool operator==(const TextStyle&) const = default;
};

class TextRun {
 public:
  TextRun() = default;
  TextRun(std::u16string text, const TextStyle& style);
  TextRun(std::string_view utf8, const TextStyle& style);

  const std::u16string& text() const { return m_text; }
  std::string utf8() const;
  std::size_t length() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }

  // Gives the units [position, position + count) a style; the range is clipped to the text.
  void setStyle(std::size_t position, std::size_t count, const TextStyle& style);
  const TextStyle& styleAt(std::size_t position) const { return m_styles[m_styleOfUnit[position]]; }

  // Size of the run laid out without wrapping, or wrapped at a width: the widest line by the
  // sum of the line heights (Canvas::drawText at a point covers exactly this size).
  Size size() const;
  Size size(float wrapWidth) const;

  // "text" [Courier 14 black on white left max 16 x6, ...] for drawing logs and test messages.
  std::string describe() const;

 private:
  std::u16string m_text;
  std::vector<TextStyle> m_styles;       // distinct styles
  std::vector<uint16_t> m_styleOfUnit;   // index into m_styles per code unit
};

// UTF-8 and UTF-16 conversions; invalid input becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace graphics
