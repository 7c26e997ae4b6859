#include "console/display/NSTextItem.h"

#include <optional>

#include "console/display/DisplayText.h"
#include "platform/graphics/TextRun.h"

namespace kite2 {

using display::isWide;
using display::kCellWidth;
using display::kLineHeight;

namespace {

constexpr float kDefaultCJKSize = 16;
constexpr float kDefaultAsciiSize = 14;

}  // namespace

const std::string& NSTextItem::cjkFontName() {
  static const std::string name = display::chooseCJKFontName();
  return name;
}

NSTextItem::NSTextItem() : fontType(cjkFontName()) {}

void NSTextItem::setstr(const std::u16string& string) { text = display::withoutControlCharacters(string); }
void NSTextItem::setstr(const std::string& utf8) { setstr(graphics::toUtf16(utf8)); }

void NSTextItem::parsetextOnebyOneWithAsciiandImg(std::vector<NSCommandItem>& commands) const {
  int32_t cell = starty;
  std::optional<NSCommandItem> pending;
  const auto flush = [&] {
    if (pending) commands.push_back(*pending);
    pending.reset();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isWide(c)) {
      flush();
      size_t end = i;
      while (end < text.size() && isWide(text[end])) ++end;
      const std::u16string run = text.substr(i, end - i);
      const float width = display::measureWidth(run, fontType, size > 0 ? size : kDefaultCJKSize);
      parseImageText(run, cell, commands);
      cell += display::cellsFor(width);
      i = end - 1;
    } else if (!byImage) {
      if (!pending || pending->commandCountOfChar() >= NSCommandItem::kMaximumText) {
        flush();
        pending = NSCommandItem(NSCommandItem::kTextCommand, startx, kCellWidth * cell, invert);
      }
      pending->addAsciiData(c);
      ++cell;
      if (i + 1 == text.size()) flush();
    } else {
      flush();
      NSCommandItem item(NSCommandItem::kImageCommand, startx, cell, invert);
      parseimagetextbyindex(i, item, c);
      commands.push_back(item);
      ++cell;
    }
  }
  flush();
}

void NSTextItem::parseButtonTextWithImg(std::vector<NSCommandItem>& commands) const {
  parseImageText(text, starty, commands);
}

void NSTextItem::parseImageText(const std::u16string& string, int32_t col, std::vector<NSCommandItem>& commands) const {
  const std::string& font = (button && FontSelect != kCJKFont) ? std::string(display::kArial) : fontType;
  const float points = size > 0 ? size : kDefaultCJKSize;
  const int width = display::cellsFor(display::measureWidth(string, font, points)) * kCellWidth;
  if (width == 0) return;
  const graphics::Image picture = display::renderText(string, font, points, width, 0);
  for (int k = 0; k < width / kCellWidth; ++k) {
    NSCommandItem item(NSCommandItem::kImageCommand, startx, col + k, invert);
    item.addimageDatabyBitmapImageRep(picture, kCellWidth, kLineHeight, invert, kCellWidth * k);
    commands.push_back(item);
  }
}

void NSTextItem::parseimagetextbyindex(size_t, NSCommandItem& item, char16_t character) const {
  const bool wide = isWide(character);
  const std::string font = wide ? fontType : std::string(display::kCourier);
  const float points = size > 0 ? size : (wide ? kDefaultCJKSize : kDefaultAsciiSize);
  const int field = wide ? 2 * kCellWidth : kCellWidth;
  const std::u16string one(1, character);
  const float width = display::measureWidth(one, font, points);
  const graphics::Image picture = display::renderText(one, font, points, field, (static_cast<float>(field) - width) / 2);
  item.addimageDatabyBitmapImageRep(picture, field, kLineHeight, item.commandInvert(), 0);
}

}  // namespace kite2
