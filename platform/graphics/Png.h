// PNG files of one-bit images.
//
// Writing gives a 1-bit greyscale PNG. Reading accepts any PNG and makes it one-bit: a pixel
// is dark when it is at least half opaque and any of its red, green and blue components is
// below one half; everything else, transparent pixels included, is light.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/graphics/Image.h"

namespace graphics {

// Pictures larger than this in either direction are refused when read.
inline constexpr int kMaximumPngSide = 8192;

std::vector<uint8_t> encodePng(const Image& image);  // empty for an empty image
std::optional<Image> decodePng(std::span<const uint8_t> bytes);

// 0 on success, -1 when the file cannot be written or the image is empty.
int32_t writePng(const Image& image, const std::filesystem::path& path);
// The image named by its file name, or none when the file is missing or not a PNG.
std::optional<Image> readPng(const std::filesystem::path& path);

}  // namespace graphics
