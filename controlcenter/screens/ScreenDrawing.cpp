#include "controlcenter/screens/ScreenDrawing.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "controlcenter/screens/resources.h"

namespace screens {

using graphics::Alignment;
using graphics::Colour;

graphics::Font screenFont(std::string_view name, float size) {
  static std::mutex lock;
  static std::map<std::pair<std::string, float>, graphics::Font> cache;
  std::lock_guard guard(lock);
  const auto key = std::make_pair(std::string(name), size);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::optional<graphics::Font> font = graphics::Font::named(name, size);
  if (!font) font = graphics::Font::named("monospace", size);
  // The fonts are a dependency of the installation; without any there is nothing to draw with.
  if (!font) throw std::runtime_error("no installed font for \"" + std::string(name) + "\"");
  return cache.emplace(key, *font).first->second;
}

graphics::Image createEmptyScreen() {
  graphics::Image image(kScreenWidth, kScreenHeight, Colour::black);
  graphics::Canvas(image).fillRect({0, 0, kScreenWidth, kScreenHeight}, Colour::white);
  return image;
}

graphics::TextRun createBoundedText(std::string_view text, const graphics::Font& asciiFont,
                                    const graphics::Font& otherFont, Colour foreground, Colour background,
                                    Alignment alignment, float maximumLineHeight) {
  const graphics::ParagraphStyle paragraph{alignment, maximumLineHeight};
  const graphics::TextStyle ascii{asciiFont, foreground, background, paragraph};
  const graphics::TextStyle other{otherFont, foreground, background, paragraph};
  graphics::TextRun run(graphics::toUtf16(text), ascii);
  // A unit of 0x80 or more takes two or more bytes in UTF-8; a surrogate cannot be encoded
  // alone, but it is half of a character that can, and that character is not ASCII.
  const std::u16string& units = run.text();
  for (size_t i = 0; i < units.size();) {
    if (units[i] < 0x80) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < units.size() && units[end] >= 0x80) ++end;
    run.setStyle(i, end - i, other);
    i = end;
  }
  return run;
}

namespace {

graphics::TextRun styled(std::string_view text, std::string_view asciiName, float asciiSize,
                         std::string_view otherName, float otherSize, Colour foreground, Colour background,
                         Alignment alignment, float maximumLineHeight) {
  return createBoundedText(text, screenFont(asciiName, asciiSize), screenFont(otherName, otherSize), foreground,
                           background, alignment, maximumLineHeight);
}

constexpr std::string_view kCourier = "Courier";
constexpr std::string_view kLiGothic = "Apple LiGothic";

}  // namespace

graphics::TextRun createDialedNumbers(std::string_view text) {
  return styled(text, kCourier, 22, kCourier, 22, Colour::black, Colour::white, Alignment::left, 48);
}
graphics::TextRun createMarkedItem(std::string_view text) {
  return styled(text, kCourier, 14, kLiGothic, 16, Colour::white, Colour::black, Alignment::left, 16);
}
graphics::TextRun createItem(std::string_view text) {
  return styled(text, kCourier, 14, kLiGothic, 16, Colour::black, Colour::white, Alignment::left, 16);
}
graphics::TextRun createTitle(std::string_view text) {
  return styled(text, kCourier, 12, kLiGothic, 12, Colour::black, Colour::white, Alignment::centred, 16);
}
graphics::TextRun createTime(std::string_view text) {
  return styled(text, kCourier, 14, kCourier, 14, Colour::black, Colour::white, Alignment::right, 16);
}
graphics::TextRun createUserName(std::string_view text) {
  return styled(text, kCourier, 14, kLiGothic, 16, Colour::black, Colour::white, Alignment::centred, 32);
}
graphics::TextRun createRightHint(std::string_view text) {
  return styled(text, kCourier, 12, kLiGothic, 12, Colour::black, Colour::white, Alignment::right, 16);
}
graphics::TextRun createLeftHint(std::string_view text) {
  return styled(text, kCourier, 12, kLiGothic, 12, Colour::black, Colour::white, Alignment::left, 16);
}

graphics::Image composeMessageScreen(const std::string& messageKey, const graphics::Rect& area,
                                     const std::string& leftHintKey, const std::string& rightHintKey) {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createUserName(resources::localizedString(messageKey)), area);
  if (!leftHintKey.empty()) canvas.drawText(createLeftHint(resources::localizedString(leftHintKey)), kHintRow);
  if (!rightHintKey.empty()) canvas.drawText(createRightHint(resources::localizedString(rightHintKey)), kHintRow);
  return image;
}

graphics::Image composeNavigationList(std::string_view title, std::string_view current, std::string_view next,
                                      std::string_view leftHint, std::string_view rightHint) {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createTitle(title), kTitleRow);
  float w = 0;
  if (const auto select = resources::selectIcon()) {
    canvas.drawImage(*select, kMarkerPoint);
    w = static_cast<float>(select->width());
  }
  canvas.drawText(createItem(current), {w, 32, kScreenWidth - w, 16});
  canvas.drawText(createItem(next), {w, 16, kScreenWidth - w, 16});
  if (!leftHint.empty()) canvas.drawText(createLeftHint(leftHint), kHintRow);
  if (!rightHint.empty()) canvas.drawText(createRightHint(rightHint), kHintRow);
  return image;
}

graphics::Image composeChoiceList(std::string_view title, const std::vector<std::string>& items, int cursor,
                                  int checkedRow, float markerWidth) {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  const float w = markerWidth;
  canvas.drawText(createTitle(title), kTitleRow);
  canvas.drawText(createMarkedItem(entryAt(items, cursor)), {w, 32, kScreenWidth - w, 16});
  canvas.drawText(createItem(entryAt(items, cursor + 1)), {w, 16, kScreenWidth - w, 16});
  if (checkedRow >= 0 && (checkedRow == cursor || checkedRow == cursor + 1)) {
    if (const auto check = resources::checkIcon()) canvas.drawImage(*check, {0, checkedRow == cursor ? 32.0f : 16.0f});
  }
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_SELECT")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  return image;
}

std::string entryAt(const std::vector<std::string>& items, int index) {
  return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : std::string();
}

int itemListUp(int index, int count) { return index - 1 < 0 ? count - 2 : index - 1; }
int itemListDown(int index, int count) { return index + 1 > count - 2 ? 0 : index + 1; }

int dataListUp(int index, int count) {
  if (count <= 0) return index;
  return index - 1 < 0 ? count - 1 : std::min(index - 1, count - 1);
}

int dataListDown(int index, int count) {
  if (count <= 0) return index;
  return index < 0 ? 0 : (index + 1) % count;
}

int reanchoredCursor(int oldCursor, const std::optional<std::string>& remembered, const std::vector<std::string>& list) {
  const int count = static_cast<int>(list.size());
  if (count == 0) return 0;
  if (remembered) {
    const auto found = std::find(list.begin(), list.end(), *remembered);
    if (found != list.end()) return static_cast<int>(found - list.begin());
    return std::max(oldCursor, 0) % count;
  }
  // Nothing was under the cursor (the list was empty): it must still name a listed entry.
  return std::clamp(oldCursor, 0, count - 1);
}

std::optional<std::string> entryUnder(const std::vector<std::string>& list, int cursor) {
  if (cursor < 0 || static_cast<size_t>(cursor) >= list.size()) return std::nullopt;
  return list[static_cast<size_t>(cursor)];
}

std::optional<graphics::Image> contactStatusIcon(int32_t status) {
  switch (status) {
    case 0: return resources::awayIcon();
    case 1: return resources::dndIcon();
    case 2: return resources::invisibleIcon();
    case 3: return resources::notAvailableIcon();
    case 5: return resources::onlineIcon();
    case 6: return resources::skypemeIcon();
    case 7: return resources::skypeoutIcon();
    default: return resources::offlineIcon();
  }
}

std::string positionNumber(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", index);
  return text;
}

}  // namespace screens
