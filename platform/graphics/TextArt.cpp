/*
 * Walks the image two pixel rows at a time and turns each column's pair into one block character.
 */
#include "platform/graphics/TextArt.h"

namespace graphics {

namespace {
std::string repeated(const char* piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}
}  // namespace

std::string textArt(const Image& image, bool framed) {
  static constexpr const char* kBlocks[] = {" ", "\u2584", "\u2580", "\u2588"};  // by upper, lower
  std::string out;
  if (framed) out += "\u250C" + repeated("\u2500", image.width()) + "\u2510\n";
  for (int row = 0; row < image.height(); row += 2) {
    if (framed) out += "\u2502";
    for (int column = 0; column < image.width(); ++column) {
      const int upper = image.isDark(column, row);
      // With an odd height the last row has no partner, and the missing pixel counts as light.
      const int lower = row + 1 < image.height() && image.isDark(column, row + 1);
      // Dark over light gives 1 * 2 + 0 = 2, the upper half block.
      out += kBlocks[upper * 2 + lower];
    }
    if (framed) out += "\u2502";
    out += "\n";
  }
  if (framed) out += "\u2514" + repeated("\u2500", image.width()) + "\u2518\n";
  return out;
}

}  // namespace graphics
