// Points, sizes, rectangles and colours of the one-bit drawing, and the one rule that puts them
// on the pixel grid.
//
// Coordinates are pixels with the origin at the bottom-left corner and y growing upwards; a
// rectangle is (x, y, width, height) and may have fractional edges.
//
// Pixel coverage: pixel (i, j) is the unit square [i, i+1) x [j, j+1). A shape covers a pixel
// when the pixel's centre (i + 0.5, j + 0.5) lies inside it, left and bottom edges inclusive,
// right and top edges exclusive. Equivalently every edge or point coordinate v is snapped to
// the grid line snap(v) = ceil(v - 0.5) (nearest grid line, halves going down), and a
// rectangle covers the pixels between its snapped edges. Fills, outlines, images drawn at a
// point, text rectangles and text origins all follow this rule, so a shape drawn at whole
// pixels lands exactly there and two rectangles that share an edge never overlap or leave a gap.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace graphics {

// Sample values of a one-bit image: 0 black, 1 white.
enum class Colour : uint8_t { black = 0, white = 1 };

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const Rect&) const = default;
};

// The grid line a coordinate snaps to (see above).
inline int snap(float v) { return static_cast<int>(std::ceil(v - 0.5f)); }

// A rectangle of whole pixels: columns [left, right), rows [bottom, top), y up.
struct PixelBox {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
  bool empty() const { return right <= left || top <= bottom; }
  int width() const { return right - left; }
  int height() const { return top - bottom; }
  PixelBox intersected(const PixelBox& o) const {
    PixelBox r{left > o.left ? left : o.left, bottom > o.bottom ? bottom : o.bottom,
               right < o.right ? right : o.right, top < o.top ? top : o.top};
    if (r.empty()) r = PixelBox{};
    return r;
  }
  bool operator==(const PixelBox&) const = default;
};

// The pixels a rectangle covers. A rectangle with a negative width or height covers nothing.
inline PixelBox pixelsOf(const Rect& r) {
  if (r.width < 0 || r.height < 0) return PixelBox{};
  const PixelBox box{snap(r.x), snap(r.y), snap(r.x + r.width), snap(r.y + r.height)};
  return box.empty() ? PixelBox{} : box;
}

// A coordinate for drawing logs: at most four decimals, no trailing zeros ("41.1429", "16").
inline std::string formatNumber(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
  std::string s(text);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

inline const char* colourName(Colour c) { return c == Colour::black ? "black" : "white"; }

}  // namespace graphics
