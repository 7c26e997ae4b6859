// Golden pictures of one-bit displays: a picture is compared with <folder>/<name>.png, or written
// there instead when KAVRO_UPDATE_GOLDEN is set. A mismatch shows both as terminal art.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/graphics/Png.h"
#include "platform/graphics/TextArt.h"

namespace kavro::test {

inline void expectGoldenPicture(const graphics::Image& image, const std::filesystem::path& folder,
                                const std::string& name) {
  const std::filesystem::path path = folder / (name + ".png");
  if (std::getenv("KAVRO_UPDATE_GOLDEN")) {
    ASSERT_EQ(graphics::writePng(image, path), 0) << path;
    return;
  }
  const auto golden = graphics::readPng(path);
  ASSERT_TRUE(golden) << "missing golden picture " << path;
  EXPECT_TRUE(golden->samePixels(image)) << name << ": drawn\n"
                                         << graphics::textArt(image) << "expected\n"
                                         << graphics::textArt(*golden);
}

}  // namespace kavro::test
