/*
 * Converts one-bit images to PNG and back through libpng. Encoding writes row by row into a byte
 * vector; decoding has libpng expand the picture to RGBA and then reduces each pixel to dark or
 * light. The file functions only move bytes around these two, so they share the size limit and the
 * dark rule.
 */
#include "platform/graphics/Png.h"

#include <png.h>

#include <csetjmp>
#include <fstream>
#include <iterator>

namespace graphics {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
  std::vector<uint8_t> out;
  if (image.isEmpty()) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero. Both
  // structs are freed here, and bytes already collected are dropped, so a caller never gets half a
  // PNG.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  // Our rows are already what a 1-bit greyscale PNG holds: MSB first, 1 white.
  png_set_IHDR(png, info, image.width(), image.height(), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < image.height(); ++row) png_write_row(png, const_cast<png_bytep>(image.rowBytes(row)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<Image> decodePng(std::span<const uint8_t> bytes) {
  png_image picture{};
  picture.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&picture, bytes.data(), bytes.size())) return std::nullopt;
  // Checked before the pixel buffer is allocated, which limits it to 8192 x 8192 x 4 bytes, or 256
  // MiB.
  if (picture.width == 0 || picture.height == 0 || picture.width > kMaximumPngSide ||
      picture.height > kMaximumPngSide) {
    // Needed on this path only: png_image_finish_read releases the picture itself, whether it
    // succeeds or fails.
    png_image_free(&picture);
    return std::nullopt;
  }
  picture.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(picture));
  if (!png_image_finish_read(&picture, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
  Image image(static_cast<int>(picture.width), static_cast<int>(picture.height));
  for (int row = 0; row < image.height(); ++row)
    for (int column = 0; column < image.width(); ++column) {
      const uint8_t* p = &pixels[(static_cast<std::size_t>(row) * image.width() + column) * 4];
      // Opaque red (255, 0, 0) is dark because its green is below 128; black with alpha 127 is
      // light.
      const bool dark = p[3] >= 128 && (p[0] < 128 || p[1] < 128 || p[2] < 128);
      image.setPixel(column, image.height() - 1 - row, dark ? Colour::black : Colour::white);
    }
  return image;
}

int32_t writePng(const Image& image, const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = encodePng(image);
  if (bytes.empty()) return -1;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a late write error, as well as a
  // failed open.
  file.close();
  return file ? 0 : -1;
}

std::optional<Image> readPng(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto image = decodePng(bytes);
  if (image) image->setName(path.filename().string());
  return image;
}

}  // namespace graphics
