/*
 * Encodes small pictures as PNG and decodes them again, through files and in memory. The tests
 * check that one-bit images survive unchanged, that colour pictures are reduced to dark and light
 * pixels, and that bad input gives an empty result or -1.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "platform/graphics/Png.h"
#include "tests/support/TestEnvironment.h"

namespace graphics {
namespace {

TEST(PngTest, OneBitImagesRoundTripThroughFiles) {
  // An odd size, so rows end in padding bits.
  Image image(13, 5);
  // Puts one black pixel in each column, scattered over the rows: columns 0 to 4 get rows 0, 2, 4,
  // 1 and 3.
  for (int x = 0; x < 13; ++x) image.setPixel(x, (x * 7) % 5, Colour::black);
  image.setPixel(12, 4, Colour::black);
  const auto path = kavro::test::TestEnvironment::home() / "pattern.png";
  ASSERT_EQ(writePng(image, path), 0);

  const auto read = readPng(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->samePixels(image));
  EXPECT_EQ(read->name(), "pattern.png");

  // Written as a one-bit greyscale picture: IHDR bit depth 1, colour type 0.
  const std::vector<uint8_t> bytes = encodePng(image);
  // Offset 24 follows 8 signature bytes, 4 of chunk length, 4 of chunk type and 4 each for width
  // and height.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 1);
  EXPECT_EQ(bytes[25], 0);
}

TEST(PngTest, ColourPicturesAreMadeOneBitByTheDarkPixelRule) {
  // Pixels: black, mid grey just below half, pure red, white, transparent black, light grey.
  const uint8_t rgba[] = {0,   0,   0,   255, 127, 127, 127, 255, 255, 0, 0,   255,
                          255, 255, 255, 255, 0,   0,   0,   0,   200, 200, 200, 255};
  png_image picture{};
  picture.version = PNG_IMAGE_VERSION;
  picture.width = 6;
  picture.height = 1;
  picture.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call only measures; the second writes and sets size to the bytes really used, hence
  // the resize after it.
  ASSERT_TRUE(png_image_write_get_memory_size(picture, size, 0, rgba, 0, nullptr));
  std::vector<uint8_t> bytes(size);
  ASSERT_TRUE(png_image_write_to_memory(&picture, bytes.data(), &size, 0, rgba, 0, nullptr));
  bytes.resize(size);

  const auto image = decodePng(bytes);
  ASSERT_TRUE(image.has_value());
  // Red is dark although one channel is full, and transparent black is light, so alpha counts too.
  const bool expectedDark[] = {true, true, true, false, false, false};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(image->isDark(x, 0), expectedDark[x]) << x;
}

TEST(PngTest, MissingOrBrokenFilesAndEmptyImagesFail) {
  const auto home = kavro::test::TestEnvironment::home();
  EXPECT_FALSE(readPng(home / "absent.png").has_value());
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(home / "broken.png") << "\x89PNG not really";
  EXPECT_FALSE(readPng(home / "broken.png").has_value());
  EXPECT_EQ(writePng(Image(), home / "empty.png"), -1);
  EXPECT_EQ(writePng(Image(2, 2), home / "no-such-folder" / "x.png"), -1);
}

}  // namespace
}  // namespace graphics
