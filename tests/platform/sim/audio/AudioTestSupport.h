// Helpers for tests of the audio stand-in and its users: small WAV fixtures, a simulated host
// built from a few device descriptions, and waiting in (virtual) clock time.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"

namespace kavro::test {

// Writes a 16-bit PCM WAV file of interleaved samples.
inline void writeWav16(const std::filesystem::path& path, uint32_t rate, uint16_t channels,
                       const std::vector<int16_t>& samples) {
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto le16 = [](std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
  };
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::string h = "RIFF";
  le32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  le32(h, 16);
  le16(h, 1);
  le16(h, channels);
  le32(h, rate);
  le32(h, rate * channels * 2);
  le16(h, uint16_t(channels * 2));
  le16(h, 16);
  h += "data";
  le32(h, dataBytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(h.data(), 1, h.size(), f);
  std::fwrite(samples.data(), 2, samples.size(), f);
  std::fclose(f);
}

inline sim::AudioDeviceDescription simDevice(const std::string& name, uint32_t in, uint32_t out,
                                             double rate = 48000, uint32_t frames = 256) {
  sim::AudioDeviceDescription d;
  d.name = name;
  d.uid = name + "-uid";
  if (in) d.inputStreams = {in};
  if (out) d.outputStreams = {out};
  d.sampleRate = rate;
  d.bufferFrameSize = frames;
  return d;
}

// Sleeps in steps of the process clock until pred() holds; false after `limit`.
inline bool waitFor(const std::function<bool()>& pred, foundation::Clock::duration limit = foundation::seconds(30)) {
  const auto deadline = foundation::Clock::now() + limit;
  while (!pred()) {
    if (foundation::Clock::now() >= deadline) return false;
    foundation::Clock::sleepFor(foundation::seconds(0.005));
  }
  return true;
}

// Energy of one frequency in a signal (Goertzel), normalised so that a full-scale sine gives ~0.25.
inline double toneEnergy(const float* samples, size_t count, size_t stride, double frequency, double rate) {
  const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = samples[i * stride] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return power / (double(count) * double(count));
}

}  // namespace kavro::test
