// A one-bit image of any size: one sample per pixel, 0 black, 1 white, no alpha.
//
// Two ways to address a pixel:
//  - drawing coordinates (x, y): column from the left, row from the BOTTOM, as the screens draw;
//  - raster coordinates (column, row): column from the left, row from the TOP, as converters
//    that turn a picture into device bytes read it.
// A pixel is dark when its sample is black.
//
// Beside its pixels an image keeps a drawing log: one line per drawing call a Canvas made on
// it ("fillRect(0, 0, 96, 64, white)", "drawText(...)"), so that tests can check what was
// drawn as well as how it came out. An image loaded from a file carries the file name, which
// the log shows when the image is drawn somewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace graphics {

class Image {
 public:
  Image() = default;
  Image(int width, int height, Colour fill = Colour::white);

  int width() const { return m_width; }
  int height() const { return m_height; }
  Size size() const { return Size{static_cast<float>(m_width), static_cast<float>(m_height)}; }
  bool isEmpty() const { return m_width == 0 || m_height == 0; }

  // Drawing coordinates, y up. Outside the image: reads give white, writes are ignored.
  Colour pixel(int x, int y) const { return at(x, m_height - 1 - y); }
  void setPixel(int x, int y, Colour c) { put(x, m_height - 1 - y, c); }

  // Raster coordinates, row 0 at the top.
  Colour pixelAt(int column, int row) const { return at(column, row); }
  bool isDark(int column, int row) const { return at(column, row) == Colour::black; }

  // Sets every pixel of a box (drawing coordinates), clipped to the image.
  void fill(const PixelBox& box, Colour c);

  // Packed rows, top row first, most significant bit first, a set bit white.
  std::size_t bytesPerRow() const { return m_bytesPerRow; }
  const uint8_t* rowBytes(int row) const { return m_bits.data() + row * m_bytesPerRow; }

  bool samePixels(const Image& other) const;
  int darkPixelCount() const;

  const std::string& name() const { return m_name; }
  void setName(std::string name) { m_name = std::move(name); }

  const std::vector<std::string>& drawingLog() const { return m_log; }
  void appendToLog(std::string entry) { m_log.push_back(std::move(entry)); }
  void clearLog() { m_log.clear(); }

 private:
  Colour at(int column, int row) const {
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return Colour::white;
    return (m_bits[row * m_bytesPerRow + column / 8] >> (7 - column % 8)) & 1 ? Colour::white
                                                                              : Colour::black;
  }
  void put(int column, int row, Colour c) {
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return;
    uint8_t& byte = m_bits[row * m_bytesPerRow + column / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (column % 8));
    byte = c == Colour::white ? (byte | mask) : (byte & ~mask);
  }

  int m_width = 0;
  int m_height = 0;
  std::size_t m_bytesPerRow = 0;
  std::vector<uint8_t> m_bits;
  std::string m_name;
  std::vector<std::string> m_log;
};

}  // namespace graphics
