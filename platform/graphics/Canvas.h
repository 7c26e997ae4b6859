// Drawing into a one-bit image. Nothing is ever antialiased or blended: every pixel a call
// touches is set to one of the two colours. Pixel coverage follows the rule of Geometry.h.
// Every call is also written to the image's drawing log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextRun.h"

namespace graphics {

class Canvas {
 public:
  explicit Canvas(Image& target) : m_image(target) {}

  Image& image() { return m_image; }

  void fillRect(const Rect& rect, Colour colour);

  // The thinnest outline: the ring of outermost pixels of what fillRect would cover. Where the
  // rectangle is too thin to cover a pixel in one direction, the one pixel under its middle
  // serves, so a rectangle of zero width draws a one-pixel vertical line.
  void outlineRect(const Rect& rect, Colour colour);

  // The whole image, every pixel copied as it is (copy mode, opaque), its bottom-left corner
  // at the point.
  void drawImage(const Image& image, Point at);

  // The run laid out in the rectangle from its top edge down, wrapped at its width; lines that
  // do not fit its height completely are dropped with all that follow. Glyph ink is clipped to
  // the rectangle. Backgrounds are painted behind each glyph's advance, over the line's height.
  void drawText(const TextRun& run, const Rect& rect);

  // The run unwrapped, the bottom-left corner of its whole extent (TextRun::size()) at the point.
  void drawText(const TextRun& run, Point at);

  // One glyph by index with its baseline origin at the point (snapped to the grid).
  void drawGlyph(const Font& font, uint32_t glyphIndex, Point baselineOrigin, Colour colour);

 private:
  void log(std::string entry) { m_image.appendToLog(std::move(entry)); }

  Image& m_image;
};

}  // namespace graphics
