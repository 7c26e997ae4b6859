// One run of text placed at a page and a cell of the older display handset, split into command
// items: consecutive ASCII characters become text commands (the handset's own 8-pixel font, at
// most 12 characters each), runs of characters of code 128 and above are rendered on the computer
// into image commands of one cell each. A label (`button`) is rendered whole as one picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/display/NSCommandItem.h"

namespace kite2 {

class NSTextItem {
 public:
  static constexpr int32_t kCJKFont = 1;
  static constexpr int32_t kArialFont = 2;

  NSTextItem();

  void setx(int32_t page) { startx = page; }
  void sety(int32_t cell) { starty = cell; }
  // Control characters are dropped: they must never reach the handset as text.
  void setstr(const std::u16string& string);
  void setstr(const std::string& utf8);
  void setfontsize(int32_t points) { size = static_cast<float>(points); }
  void setInvert(bool value) { invert = value; }
  void setbyImage(bool value) { byImage = value; }
  void setbutton(bool value) { button = value; }
  void setFont(int32_t select) { FontSelect = select; }
  const std::u16string& getstr() const { return text; }

  // Appends the run's command items, in drawing order.
  void parsetextOnebyOneWithAsciiandImg(std::vector<NSCommandItem>& commands) const;
  // Appends the label's image items (the whole text as one picture from the first cell).
  void parseButtonTextWithImg(std::vector<NSCommandItem>& commands) const;
  // Renders a string as one picture from cell `col`, one image item per cell of it.
  void parseImageText(const std::u16string& string, int32_t col, std::vector<NSCommandItem>& commands) const;
  // Renders one character centred in its field (8 columns below code 128, else 16) into the item.
  void parseimagetextbyindex(size_t index, NSCommandItem& item, char16_t character) const;

  // The process-wide CJK font name, chosen when the first item was made.
  static const std::string& cjkFontName();

 private:
  int32_t startx = 0;
  int32_t starty = 0;
  bool invert = false;
  float size = 0;
  bool byImage = false;
  std::u16string text;
  bool button = false;
  int32_t FontSelect = 0;
  std::string fontType;
};

}  // namespace kite2
