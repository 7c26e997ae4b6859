// The replay side of the fuzz targets (ordinary build): every kept input of a target, seeds and
// the inputs that once made it fail, goes through the target's entry again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/support/FuzzTarget.h"

namespace kavro::fuzz {

void replayKeptInputs(const char* target, Entry entry) {
  const std::filesystem::path source = KAVRO_FUZZ_DIR;
  std::vector<std::filesystem::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const auto folder = source / kind / target;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no kept inputs for " << target;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each input on its own, as the fuzzer ran it: an empty input still gets a valid pointer.
    const uint8_t none = 0;
    entry(bytes.empty() ? &none : bytes.data(), bytes.size());
  }
  // A rig the target kept between inputs goes, and with it the process state it made.
  runReplayEnd();
  endInput();
}

}  // namespace kavro::fuzz
