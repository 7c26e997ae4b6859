/*
 * Builds on the bounds-checked accessors in the header, which also flip y-up coordinates to
 * top-first rows.
 */
#include "platform/graphics/Image.h"

#include <stdexcept>

namespace graphics {

Image::Image(int width, int height, Colour fill)
    : m_width(width), m_height(height), m_bytesPerRow((static_cast<std::size_t>(width) + 7) / 8) {
  // The check has to come before the allocation: by now a negative width, cast to an unsigned
  // type, has already gone into m_bytesPerRow.
  if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
  // Rows are rounded up to whole bytes, so 96 pixels take 12 bytes and 97 take 13, the last with
  // seven padding bits.
  m_bits.assign(m_bytesPerRow * height, fill == Colour::white ? 0xFF : 0x00);
}

void Image::fill(const PixelBox& box, Colour c) {
  const PixelBox clipped = box.intersected(PixelBox{0, 0, m_width, m_height});
  for (int y = clipped.bottom; y < clipped.top; ++y)
    for (int x = clipped.left; x < clipped.right; ++x) setPixel(x, y, c);
}

bool Image::samePixels(const Image& other) const {
  if (m_width != other.m_width || m_height != other.m_height) return false;
  // Padding bits at the end of a row carry no pixel, so compare pixel by pixel there.
  for (int row = 0; row < m_height; ++row)
    for (int column = 0; column < m_width; ++column)
      if (at(column, row) != other.at(column, row)) return false;
  return true;
}

int Image::darkPixelCount() const {
  int count = 0;
  for (int row = 0; row < m_height; ++row)
    for (int column = 0; column < m_width; ++column) count += isDark(column, row);
  return count;
}

}  // namespace graphics
