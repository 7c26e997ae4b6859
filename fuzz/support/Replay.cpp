// The replay side of the fuzz targets (ordinary build): every kept input of a target, seeds and
// the inputs that once made it fail, goes through the target's entry again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/support/FuzzTarget.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define KAVRO_REPLAY_SANITIZED 1
#endif

namespace kavro::fuzz {

namespace {

// The input being fed, for the sanitizers' reports: a finding ends the process there, and the
// report names no file.
char g_input[4096];

[[maybe_unused]] void nameInput() {
  if (g_input[0]) std::fprintf(stderr, "The finding came while replaying %s\n", g_input);
}

}  // namespace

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
#ifdef KAVRO_REPLAY_SANITIZED
  __sanitizer_set_death_callback(nameInput);
#endif
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::snprintf(g_input, sizeof g_input, "%s", file.c_str());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each input on its own, as the fuzzer ran it: an empty input still gets a valid pointer.
    const uint8_t none = 0;
    entry(bytes.empty() ? &none : bytes.data(), bytes.size());
  }
  g_input[0] = 0;
  // A rig the target kept between inputs goes, and with it the process state it made.
  runReplayEnd();
  endInput();
}

}  // namespace kavro::fuzz
