#include "console/display/NSCommandItem.h"

namespace kite2 {

bool NSCommandItem::addAsciiData(char16_t character) {
  if (type != kTextCommand || countchart >= kMaximumText) return false;
  data[static_cast<size_t>(countchart++)] = static_cast<uint8_t>(character & 0xFF);
  return true;
}

bool NSCommandItem::addimageData(uint8_t byte) {
  if (type != kImageCommand || countchart >= kMaximumImage) return false;
  data[static_cast<size_t>(countchart++)] = byte;
  return true;
}

void NSCommandItem::addimageDatabyBitmapImageRep(const graphics::Image& bitmap, int width, int height, bool invert,
                                                 int offset) {
  // The bit counter runs on across columns: it restarts only when a byte is complete.
  int bit = 0;
  uint8_t accumulator = 0;
  for (int x = offset; x < offset + width; ++x) {
    for (int row = height - 1; row >= 0; --row) {
      const bool dark = bitmap.isDark(x, row);  // outside the bitmap reads as white
      if (invert ? dark : !dark) accumulator |= static_cast<uint8_t>(1u << bit);
      if (++bit == 8) {
        addimageData(accumulator);
        bit = 0;
        accumulator = 0;
      }
    }
  }
}

}  // namespace kite2
