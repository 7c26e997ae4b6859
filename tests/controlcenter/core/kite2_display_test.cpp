// The display page format, on its own and through the simulated panel that decodes it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "controlcenter/core/KROPhoneKite2v2.h"
#include "platform/graphics/Image.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

using kro::KROPhoneKite2v2;
using graphics::Colour;
using graphics::Image;

namespace {

// Dark pixels by raster position (row 0 at the top).
Image imageWith(const std::vector<std::pair<int, int>>& darkAt, int width = 96, int height = 64) {
  Image image(width, height);
  for (auto [column, row] : darkAt) image.setPixel(column, height - 1 - row, Colour::black);
  return image;
}

std::vector<uint8_t> page(const Image& image) {
  std::vector<uint8_t> buffer(KROPhoneKite2v2::kDisplayBytes, 0xEE);
  KROPhoneKite2v2::imageToScreen(image, buffer.data());
  return buffer;
}

}  // namespace

TEST(Kite2Display, PixelsLandOnTheirPageBits) {
  struct Case {
    const char* name;
    Image image;
    std::vector<std::pair<size_t, uint8_t>> set;  // every other byte is 0
  };
  const Case cases[] = {
      {"blank", Image(96, 64), {}},
      {"top left", imageWith({{0, 0}}), {{6, 0x01}}},
      {"bottom right", imageWith({{95, 63}}), {{815, 0x80}}},
      {"row 9 of column 10", imageWith({{10, 9}}), {{102 + 16, 0x02}}},
      {"a column of one page", imageWith({{1, 8}, {1, 9}, {1, 10}, {1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15}}),
       {{102 + 7, 0xFF}}},
      // Larger pictures are cut to the panel; nothing reaches the hidden columns or the last page.
      {"oversized", imageWith({{96, 0}, {101, 5}, {0, 64}, {50, 71}}, 110, 80), {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> expected(KROPhoneKite2v2::kDisplayBytes, 0);
    for (auto [at, value] : c.set) expected[at] = value;
    EXPECT_EQ(page(c.image), expected) << c.name;
  }
}

TEST(Kite2Display, AFullyDarkPictureLeavesTheHiddenAreaClear) {
  Image dark(96, 64, Colour::black);
  const auto bytes = page(dark);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool hidden = i % 102 < 6 || i >= 816;
    EXPECT_EQ(bytes[i], hidden ? 0x00 : 0xFF) << "byte " << i;
  }
}

TEST(Kite2Display, ThePanelShowsWhatWasConverted) {
  Image pattern(96, 64);
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 96; ++column)
      if ((column * 7 + row * 3) % 5 == 0 || column == row) pattern.setPixel(column, 63 - row, Colour::black);
  const Image shown = handsets::Kite2v2Handset::decodePage(page(pattern));
  EXPECT_TRUE(shown.samePixels(pattern));
}
