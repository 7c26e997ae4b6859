// Simulated audio hosts for the engine's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/audio/SimAudioHost.h"

namespace recorder::test {

inline sim::AudioDeviceDescription simDevice(const std::string& name, const std::string& uid, uint32_t in,
                                             uint32_t out, double rate = 48000, uint32_t frames = 512) {
  sim::AudioDeviceDescription d;
  d.name = name;
  d.uid = uid;
  if (in) d.inputStreams = {in};
  if (out) d.outputStreams = {out};
  d.sampleRate = rate;
  d.bufferFrameSize = frames;
  return d;
}

inline sim::InputSignal sine(double frequency, double level) {
  sim::InputSignal s;
  s.kind = sim::InputSignal::Kind::Sine;
  s.frequency = frequency;
  s.level = level;
  return s;
}

}  // namespace recorder::test
