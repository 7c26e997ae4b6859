// Measuring and rendering the texts of the older display handset's screens, shared by the text
// items and the screen composer. Texts are UTF-16, as the screens count characters; a font is a
// name and a size in points (one pixel per point). Nothing is antialiased.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace kite2::display {

inline constexpr const char* kCourier = "Courier";
inline constexpr const char* kArial = "Arial";
inline constexpr int kCellWidth = 8;   // pixel columns per cell
inline constexpr int kLineHeight = 16;  // pixel rows of a line (two pages)

// The CJK font's name: "Apple LiGothic" where the system has it, else the system's standard
// font, after logging "font not found".
std::string chooseCJKFontName();

// The font by name and size, or the standard font when the name is not installed; none when
// neither is (then nothing is measured or drawn).
std::optional<graphics::Font> displayFont(const std::string& name, float size);

// The width of the text laid out on one line, trailing spaces included.
float measureWidth(std::u16string_view text, const std::string& fontName, float size);

// A white picture `width` x 16 with the text drawn black, the lower-left corner of its line box
// at (x, 0).
graphics::Image renderText(std::u16string_view text, const std::string& fontName, float size, int width, float x);

// Characters of code 128 and above are drawn as pictures; the others are the handset's own.
inline bool isWide(char16_t c) { return c >= 128; }

// The text without control characters, which must never reach the handset as text commands.
std::u16string withoutControlCharacters(std::u16string_view text);

// Whole cells needed for a width in pixels (truncated to whole pixels first).
inline int cellsFor(float width) {
  const int pixels = static_cast<int>(width);
  return pixels / kCellWidth + (pixels % kCellWidth ? 1 : 0);
}

}  // namespace kite2::display
