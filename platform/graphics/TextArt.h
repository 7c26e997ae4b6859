// A one-bit image as text for a terminal: two pixel rows per line of text, each character a
// half block ("▀" upper pixel dark, "▄" lower dark, "█" both, " " neither), so that a
// 96 x 64 display fits in 96 x 32 characters. With a frame, box-drawing lines surround it.
#pragma once

#include <string>

#include "platform/graphics/Image.h"

namespace graphics {

std::string textArt(const Image& image, bool framed = true);

}  // namespace graphics
