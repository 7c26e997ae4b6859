// One drawing command of the older display handset, ready to be sent: a text command of up to 12
// ASCII characters that the handset draws in its own font, or an image command of up to 32 column
// bytes (two cells of a 16-row picture). A text command is placed by page and pixel column, an
// image command by page and cell.
#pragma once

#include <array>
#include <cstdint>

#include "platform/graphics/Image.h"

namespace kite2 {

class NSCommandItem {
 public:
  static constexpr int32_t kTextCommand = 0;
  static constexpr int32_t kImageCommand = 1;
  static constexpr int32_t kMaximumText = 12;
  static constexpr int32_t kMaximumImage = 32;

  NSCommandItem() = default;
  NSCommandItem(int32_t type, int32_t startPage, int32_t startCol, bool invert)
      : startpage(startPage), startcol(startCol), type(type), invertFlag(invert) {}

  // Appends the character's low byte to a text command while it holds fewer than 12.
  bool addAsciiData(char16_t character);
  // Appends a byte to an image command while it holds fewer than 32.
  bool addimageData(uint8_t byte);
  // Appends the column bytes of `width` columns of the bitmap from column `offset`: each column
  // read from the bottom row up, one bit per pixel, eight bits to a byte (so a 16-row column
  // gives its lower eight rows, bottom row in bit 0, then its upper eight, top row in bit 7). A
  // bit is set for a white pixel, or with `invert` for a dark one.
  void addimageDatabyBitmapImageRep(const graphics::Image& bitmap, int width, int height, bool invert, int offset);

  int32_t commandType() const { return type; }
  int32_t commandStartPage() const { return startpage; }
  int32_t commandStartCol() const { return startcol; }
  int32_t commandCountOfChar() const { return countchart; }
  const uint8_t* commandData() const { return data.data(); }
  bool commandInvert() const { return invertFlag; }

 private:
  int32_t startpage = 0;
  int32_t startcol = 0;
  int32_t countchart = 0;
  std::array<uint8_t, kMaximumImage> data{};
  int32_t type = kTextCommand;
  bool invertFlag = false;
};

}  // namespace kite2
