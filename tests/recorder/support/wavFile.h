// Reads back the WAV files the recorder writes, for checks.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace recorder::test {

struct wavFile {
  std::vector<uint8_t> bytes;
  uint32_t u32(size_t at) const { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; }
  uint16_t u16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
  std::string tag(size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }

  uint32_t riffSize() const { return u32(4); }
  uint16_t channels() const { return u16(22); }
  uint32_t sampleRate() const { return u32(24); }
  uint32_t byteRate() const { return u32(28); }
  uint16_t blockAlign() const { return u16(32); }
  uint16_t bits() const { return u16(34); }
  uint32_t dataSize() const { return u32(40); }
  size_t frames() const { return blockAlign() ? (bytes.size() - 44) / blockAlign() : 0; }

  // The sample of one channel of one frame, widened (8-bit around 0).
  int32_t sample(size_t frame, unsigned channel) const {
    const size_t at = 44 + frame * blockAlign() + channel * (bits() / 8);
    switch (bits()) {
      case 8: return int32_t(bytes[at]) - 128;
      case 16: { int16_t v; std::memcpy(&v, &bytes[at], 2); return v; }
      default: { int32_t v; std::memcpy(&v, &bytes[at], 4); return v; }
    }
  }
  std::vector<double> channel(unsigned c) const {
    std::vector<double> out(frames());
    const double scale = bits() == 8 ? 128.0 : bits() == 16 ? 32768.0 : 2147483648.0;
    for (size_t f = 0; f < out.size(); ++f) out[f] = sample(f, c) / scale;
    return out;
  }

  static wavFile read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  }
};

// Energy of one frequency in a signal (Goertzel), normalised so a full-scale sine gives about 0.5.
inline double goertzelPower(const std::vector<double>& x, double frequency, double sampleRate) {
  const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  const double n = double(x.size());
  return 2.0 * power / (n * n);
}

}  // namespace recorder::test
