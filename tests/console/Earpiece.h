// What the handset's earpiece plays, as the simulated audio host receives it: each tone, told
// apart from the units that play there all along (the far side routed to the handset plays
// silence in these tests). A tone is one run of a unit that starts while listening: how long it
// ran, how much of it carries sound, which DTMF character its two frequencies make, and the
// earpiece's volume while it ran.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"

namespace kite2::test {

struct HeardTone {
  double startMs = 0;          // from the start of the listening (to the millisecond)
  double lengthMs = 0;         // how long the unit ran (to the millisecond)
  uint32_t soundingFrames = 0; // frames from the tone's first to its last sounding sample
  char character = 0;          // the DTMF character of its two strongest frequencies; 0: silence
  float volume = -1;           // the earpiece's volume of channel 1 when it started
};

class Earpiece {
 public:
  Earpiece(sim::SimAudioHost& host, coreaudio::AudioDeviceID device, double rate = 48000, uint32_t channels = 2,
           uint32_t cycleFrames = 512)
      : m_host(host), m_device(device), m_rate(rate), m_channels(channels), m_cycle(cycleFrames) {}

  // Does `act` and listens on the main loop for `span` of virtual time, looking every
  // millisecond; the tones that started meanwhile, in order.
  std::vector<HeardTone> listen(const std::function<void()>& act, foundation::Clock::duration span) {
    const int steady = m_host.runningIO(m_device);
    m_host.clearPlayedOutput(m_device);
    struct Run {
      HeardTone tone;
      uint64_t firstFrame = 0;
      foundation::Clock::time_point start;
    };
    std::vector<Run> runs;
    bool on = false;
    const auto begin = foundation::Clock::now();
    const auto ms = [&](foundation::Clock::time_point at) {
      return double(std::chrono::duration_cast<std::chrono::milliseconds>(at - begin).count());
    };
    auto look = foundation::Timer::scheduled(std::chrono::milliseconds(1), true, [&](foundation::Timer&) {
      const bool running = m_host.runningIO(m_device) > steady;
      const auto now = foundation::Clock::now();
      if (running && !on) {
        Run run;
        run.start = now;
        run.tone.startMs = ms(now);
        run.tone.volume = m_host.volume(m_device, false, 1).value_or(-1);
        run.firstFrame = m_host.playedFrames(m_device);
        runs.push_back(run);
      } else if (!running && on) {
        runs.back().tone.lengthMs = ms(now) - runs.back().tone.startMs;
      }
      on = running;
    });
    act();
    foundation::RunLoop::main().runFor(span);
    look->invalidate();
    // The frames each run left, up to the next run's first: whole cycles, those of the steady
    // units all silence.
    const auto played = m_host.playedOutput(m_device);
    const uint64_t frames = played.size() / m_channels;
    std::vector<HeardTone> heard;
    for (size_t i = 0; i < runs.size(); ++i) {
      const uint64_t from = runs[i].firstFrame, to = i + 1 < runs.size() ? runs[i + 1].firstFrame : frames;
      std::vector<float> sound;  // the first channel of the cycles that sound, in order
      uint32_t lastSounding = 0;
      for (uint64_t cycle = from - from % m_cycle; cycle + m_cycle <= to && cycle + m_cycle <= frames; cycle += m_cycle) {
        int last = -1;
        for (uint32_t f = 0; f < m_cycle; ++f)
          if (played[(cycle + f) * m_channels] != 0.0f) last = int(f);
        if (last < 0) continue;
        lastSounding = uint32_t(sound.size()) + uint32_t(last) + 1;
        for (uint32_t f = 0; f < m_cycle; ++f) sound.push_back(played[(cycle + f) * m_channels]);
      }
      runs[i].tone.soundingFrames = lastSounding;
      runs[i].tone.character = characterOf(sound);
      heard.push_back(runs[i].tone);
    }
    return heard;
  }

  double milliseconds(uint32_t frames) const { return frames * 1000.0 / m_rate; }

 private:
  // The DTMF character whose two frequencies are the strongest of the low and the high group.
  char characterOf(const std::vector<float>& sound) const {
    if (sound.empty()) return 0;
    const size_t n = std::min<size_t>(sound.size(), 2048);
    const auto power = [&](double frequency) {
      const double k = 2 * std::cos(2 * M_PI * frequency / m_rate);
      double s1 = 0, s2 = 0;
      for (size_t i = 0; i < n; ++i) {
        const double s = sound[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
      }
      return s1 * s1 + s2 * s2 - k * s1 * s2;
    };
    const double lows[] = {697, 770, 852, 941}, highs[] = {1209, 1336, 1477};
    int low = 0, high = 0;
    for (int i = 1; i < 4; ++i)
      if (power(lows[i]) > power(lows[low])) low = i;
    for (int i = 1; i < 3; ++i)
      if (power(highs[i]) > power(highs[high])) high = i;
    static const char* const keypad[] = {"123", "456", "789", "*0#"};
    return keypad[low][high];
  }

  sim::SimAudioHost& m_host;
  const coreaudio::AudioDeviceID m_device;
  const double m_rate;
  const uint32_t m_channels, m_cycle;
};

// A tone as a table shows it: "1 80 ms (3584 frames sounding)", or "none".
inline std::string describe(const std::vector<HeardTone>& tones, const Earpiece& earpiece) {
  if (tones.empty()) return "none";
  std::string text;
  for (const auto& t : tones) {
    if (!text.empty()) text += ", then ";
    char line[160];
    std::snprintf(line, sizeof line, "\"%c\" %.0f ms (%u frames sounding, %.1f ms), volume %.1f",
                  t.character ? t.character : '-', t.lengthMs, t.soundingFrames, earpiece.milliseconds(t.soundingFrames),
                  t.volume);
    text += line;
  }
  return text;
}

}  // namespace kite2::test
