// What the handset benchmarks share: a scratch home for the settings they write, and the
// median and 99th percentile of the latencies they measured, as counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Settings go to a scratch home, never the user's.
inline void useScratchHome(const std::string& name) {
  const auto home = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

inline void reportLatency(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

}  // namespace bench
