/*
 * Finds the fonts for the display's texts, measures those texts in pixels and draws them into
 * one-line pictures. Measuring and drawing both get their font from displayFont, so the same name
 * and size give the same face in both. Found fonts stay in a cache shared by the whole process and
 * guarded by one mutex. Without a usable font the width is 0 and the picture stays white.
 */
#include "console/display/DisplayText.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/SystemLog.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/TextRun.h"

namespace kite2::display {

namespace {

// The system's standard face.
constexpr const char* kStandardFont = kArial;
constexpr float kStandardFontSize = 13.0f;

std::mutex g_fontsLock;
std::map<std::pair<std::string, float>, graphics::Font>& fonts() {
  static std::map<std::pair<std::string, float>, graphics::Font> cache;
  return cache;
}

}  // namespace

std::string chooseCJKFontName() {
  // The system is always of the version that has the gothic face.
  const std::string chosen = "Apple LiGothic";
  if (graphics::Font::named(chosen, kStandardFontSize)) return chosen;
  foundation::systemLog("font not found");
  return kStandardFont;
}

// A fallback font is stored under the requested name, so a name that is not installed is looked up
// only once per size. When the standard font fails too, nothing is stored and the next call tries
// again.
std::optional<graphics::Font> displayFont(const std::string& name, float size) {
  std::lock_guard lock(g_fontsLock);
  const auto key = std::make_pair(name, size);
  if (auto it = fonts().find(key); it != fonts().end()) return it->second;
  auto font = graphics::Font::named(name, size);
  if (!font) font = graphics::Font::named(kStandardFont, size);
  if (!font) return std::nullopt;
  return fonts().emplace(key, *font).first->second;
}

float measureWidth(std::u16string_view text, const std::string& fontName, float size) {
  const auto font = displayFont(fontName, size);
  if (text.empty() || !font) return 0;
  const graphics::TextRun run(std::u16string(text), graphics::TextStyle{*font, graphics::Colour::black, std::nullopt, {}});
  // The widest line counts, taken at the right edge of its last glyph: x 40 with advance 8 gives
  // 48.
  int width = 0;
  for (const graphics::TextLine& line : graphics::layOutText(run))
    if (!line.glyphs.empty()) width = std::max(width, line.glyphs.back().x + line.glyphs.back().advance);
  return static_cast<float>(width);
}

graphics::Image renderText(std::u16string_view text, const std::string& fontName, float size, int width, float x) {
  graphics::Image picture(width, kLineHeight, graphics::Colour::white);
  const auto font = displayFont(fontName, size);
  if (text.empty() || width <= 0 || !font) return picture;
  graphics::Canvas canvas(picture);
  const graphics::TextStyle style{*font, graphics::Colour::black, std::nullopt, {}};
  canvas.drawText(graphics::TextRun(std::u16string(text), style), graphics::Point{x, 0});
  return picture;
}

// Drops the codes below 0x20 and those from 0x7F to 0x9F; 0xA0 is kept.
std::u16string withoutControlCharacters(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (char16_t c : text)
    if (c >= 0x20 && !(c >= 0x7F && c < 0xA0)) kept.push_back(c);
  return kept;
}

}  // namespace kite2::display
