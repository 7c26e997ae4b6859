#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/TextLayout.h"

namespace graphics {

namespace {

std::string rectText(const Rect& r) {
  return formatNumber(r.x) + ", " + formatNumber(r.y) + ", " + formatNumber(r.width) + ", " +
         formatNumber(r.height);
}

std::string pointText(Point p) { return formatNumber(p.x) + ", " + formatNumber(p.y); }

// Pixel span of one direction of a rectangle for outlines: the covered pixels, or the pixel
// under the middle when none is covered.
std::pair<int, int> outlineSpan(float origin, float extent) {
  int first = snap(origin), end = snap(origin + extent);
  if (end <= first) {
    first = static_cast<int>(std::floor(origin + extent / 2));
    end = first + 1;
  }
  return {first, end};
}

void drawGlyphInk(Image& image, const Glyph& glyph, int penX, int baselineY, Colour colour, const PixelBox& clip) {
  for (int row = 0; row < glyph.rows; ++row) {
    const int y = baselineY + glyph.top - 1 - row;
    if (y < clip.bottom || y >= clip.top) continue;
    for (int column = 0; column < glyph.width; ++column) {
      const int x = penX + glyph.left + column;
      if (x >= clip.left && x < clip.right && glyph.inkAt(column, row)) image.setPixel(x, y, colour);
    }
  }
}

// Draws laid-out lines from the top of the box down, dropping those that do not fit; nothing
// is drawn outside the clip.
void drawLines(Image& image, const std::vector<TextLine>& lines, const TextRun& run, const PixelBox& box,
               const PixelBox& clip) {
  int top = box.top;
  for (const TextLine& line : lines) {
    const int bottom = top - line.height;
    if (bottom < box.bottom) break;
    int left = box.left;
    if (line.alignment == Alignment::right) left = box.right - line.width;
    if (line.alignment == Alignment::centred) left = box.left + (box.width() - line.width) / 2;
    for (const PlacedGlyph& g : line.glyphs) {
      if (auto background = run.styleAt(g.position).background)
        image.fill(PixelBox{left + g.x, bottom, left + g.x + g.advance, top}.intersected(clip), *background);
    }
    for (const PlacedGlyph& g : line.glyphs)
      drawGlyphInk(image, g.font.glyph(g.glyphIndex), left + g.x, bottom + line.baseline,
                   run.styleAt(g.position).foreground, clip);
    top = bottom;
  }
}

}  // namespace

void Canvas::fillRect(const Rect& rect, Colour colour) {
  log("fillRect(" + rectText(rect) + ", " + colourName(colour) + ")");
  m_image.fill(pixelsOf(rect), colour);
}

void Canvas::outlineRect(const Rect& rect, Colour colour) {
  log("outlineRect(" + rectText(rect) + ", " + colourName(colour) + ")");
  if (rect.width < 0 || rect.height < 0) return;
  const auto [left, right] = outlineSpan(rect.x, rect.width);
  const auto [bottom, top] = outlineSpan(rect.y, rect.height);
  m_image.fill(PixelBox{left, bottom, right, bottom + 1}, colour);
  m_image.fill(PixelBox{left, top - 1, right, top}, colour);
  m_image.fill(PixelBox{left, bottom, left + 1, top}, colour);
  m_image.fill(PixelBox{right - 1, bottom, right, top}, colour);
}

void Canvas::drawImage(const Image& image, Point at) {
  log("drawImage(" + (image.name().empty() ? std::string("image") : image.name()) + " " +
      std::to_string(image.width()) + "x" + std::to_string(image.height()) + ", " + pointText(at) + ")");
  const int left = snap(at.x), bottom = snap(at.y);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) m_image.setPixel(left + x, bottom + y, image.pixel(x, y));
}

void Canvas::drawText(const TextRun& run, const Rect& rect) {
  log("drawText(" + run.describe() + " in " + rectText(rect) + ")");
  const PixelBox box = pixelsOf(rect);
  if (run.empty() || box.empty()) return;
  drawLines(m_image, layOutText(run, box.width()), run, box, box);
}

void Canvas::drawText(const TextRun& run, Point at) {
  log("drawText(" + run.describe() + " at " + pointText(at) + ")");
  if (run.empty()) return;
  const std::vector<TextLine> lines = layOutText(run);
  const Size size = measureLines(lines);
  const int left = snap(at.x), bottom = snap(at.y);
  // A text drawn at a point has no bounding box: its ink is not clipped.
  const PixelBox box{left, bottom, left + static_cast<int>(size.width), bottom + static_cast<int>(size.height)};
  drawLines(m_image, lines, run, box, PixelBox{0, 0, m_image.width(), m_image.height()});
}

void Canvas::drawGlyph(const Font& font, uint32_t glyphIndex, Point baselineOrigin, Colour colour) {
  log("drawGlyph(" + font.name() + " " + formatNumber(font.pointSize()) + " #" + std::to_string(glyphIndex) +
      ", " + pointText(baselineOrigin) + ", " + colourName(colour) + ")");
  drawGlyphInk(m_image, font.glyph(glyphIndex), snap(baselineOrigin.x), snap(baselineOrigin.y), colour,
               PixelBox{0, 0, m_image.width(), m_image.height()});
}

}  // namespace graphics
