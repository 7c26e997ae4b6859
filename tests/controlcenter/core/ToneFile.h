// A short key tone for tests: 0.1 s of a 200 Hz sine at 8 kHz, 16-bit mono WAV, whose loudness
// (peak, 0 to 1) tells it apart from other tones.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace kavro::test {

inline void writeToneFile(const std::filesystem::path& path, double level) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t frames = 800, rate = 8000;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char(v >> (8 * i)));
  };
  out << "RIFF";
  put(36 + frames * 2, 4);
  out << "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  out << "data";
  put(frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) put(uint16_t(int16_t(32767 * level * std::sin(2 * M_PI * 200 * i / rate))), 2);
}

}  // namespace kavro::test
