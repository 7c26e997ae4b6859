// Helpers of the tests against a PipeWire daemon of their own: waits in real time (the daemon
// runs in real time), a unit capturing a device, a unit playing a tone, and reading sound back
// with sox.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/linux/audio/PipeWireHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/pipewire/PipeWireDaemon.h"
#include "tests/support/pipewire/TestNode.h"

namespace kavro::test {

// Waits in real time (bounded) until pred() holds.
inline bool eventually(const std::function<bool()>& pred, double seconds = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits until pred() holds while the graph goes on: false once `progress()` (frames a node of the
// graph processed) advanced by `frames` without it. A machine too busy to run the graph slows the
// wait down instead of failing it; a graph stopped altogether fails it after `seconds`.
inline bool whileTheGraphRuns(const std::function<bool()>& pred, const std::function<size_t()>& progress, size_t frames,
                              double seconds = 120) {
  const size_t from = progress();
  return eventually([&] { return pred() || progress() - from > frames; }, seconds) && pred();
}

// A cycle the graph missed (the daemon or a node starved) or a stall filled in by the backend
// reaches a node as a run of silent frames (a dropout); a sine never has more than a few zeros in
// a row.
constexpr size_t kDropoutFrames = 64;

// The first `frames` frames (interleaved, `channels` wide) from frame `from` on that hold no
// dropout (after one, a tone goes on in another phase: a measure of its energy would mix the two);
// empty while there is no such stretch yet.
inline std::vector<float> steadyStretch(const std::vector<float>& samples, size_t channels, size_t from, size_t frames) {
  const size_t total = samples.size() / channels;
  size_t start = from, silent = 0;
  for (size_t i = from; i < total && i - start < frames; ++i) {
    bool zero = true;
    for (size_t c = 0; c < channels && zero; ++c) zero = samples[i * channels + c] == 0.0f;
    silent = zero ? silent + 1 : 0;
    if (silent >= kDropoutFrames) start = i + 1;
  }
  if (total < start + frames) return {};
  return {samples.begin() + long(start * channels), samples.begin() + long((start + frames) * channels)};
}

// Waits for `seconds` of sound without a dropout after the first `skip` seconds of what `sound()`
// holds (interleaved, `channels` wide; `count()` its frames, cheaper to ask): the measurement of
// a stretch that held one is taken again on the sound that follows.
// Empty once the graph ran for `budget` seconds more than needed without such a stretch (a route
// that carries nothing, or only in pieces); how far the graph ran is `progress()` (by default the
// sound's own frames).
inline std::vector<float> steadySound(const std::function<std::vector<float>()>& sound,
                                      const std::function<size_t()>& count, size_t channels, double seconds,
                                      double skip, const std::function<size_t()>& progress = {}, double budget = 60) {
  const size_t from = size_t(skip * 48000), frames = size_t(seconds * 48000);
  const auto ran = progress ? progress : count;
  const size_t last = ran() + from + frames + size_t(budget * 48000);
  std::vector<float> found;
  size_t looked = 0;
  eventually(
      [&] {
        const size_t now = count();
        const bool over = ran() >= last;
        if (now >= from + frames && (now >= looked + frames / 4 || over)) {
          looked = now;
          found = steadyStretch(sound(), channels, from, frames);
        }
        return !found.empty() || over;
      },
      120);
  return found;
}

constexpr coreaudio::AudioComponentDescription kHALOutput{coreaudio::kAudioUnitType_Output,
                                                          coreaudio::kAudioUnitSubType_HALOutput,
                                                          coreaudio::kAudioUnitManufacturer_Apple, 0, 0};

// A unit capturing a device's input as 48 kHz mono float.
class Capture {
 public:
  explicit Capture(coreaudio::AudioDeviceID device) {
    using namespace coreaudio;
    m_heard.reserve(48000 * 90);
    AudioUnit::open(kHALOutput, m_unit);
    m_unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
    m_unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
    m_status = m_unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, device);
    m_unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, makeLinearPCM(48000, 1, 32, true, true));
    m_unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                        AURenderCallbackStruct{&Capture::input, this});
    if (m_status == noErr) m_status = AudioUnitInitialize(m_unit.get());
    if (m_status == noErr) m_status = AudioOutputUnitStart(m_unit.get());
  }
  ~Capture() { AudioOutputUnitStop(m_unit.get()); }
  coreaudio::OSStatus status() const { return m_status; }
  void stop() { AudioOutputUnitStop(m_unit.get()); }
  size_t frames() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_heard.size();
  }
  // Waits until `seconds` of sound were heard after the first `skip` seconds; those seconds.
  std::vector<float> listen(double seconds, double skip = 0.2) {
    const size_t from = size_t(skip * 48000), to = from + size_t(seconds * 48000);
    eventually([&] { return frames() >= to; }, seconds + 5);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_heard.size() < to) return {};
    return {m_heard.begin() + long(from), m_heard.begin() + long(to)};
  }
  // The first `seconds` of sound without a dropout heard after the first `skip` seconds, for
  // measuring a signal that plays throughout (see steadySound).
  std::vector<float> listenSteadily(double seconds, double skip = 0.2) {
    return steadySound([this] { return heard(); }, [this] { return frames(); }, 1, seconds, skip);
  }
  std::vector<float> heard() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_heard;
  }

 private:
  static coreaudio::OSStatus input(void* self, coreaudio::AudioUnitRenderActionFlags* flags,
                                   const coreaudio::AudioTimeStamp* time, uint32_t bus, uint32_t n,
                                   coreaudio::AudioBufferList*) {
    auto& c = *static_cast<Capture*>(self);
    float buffer[8192];
    coreaudio::AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, uint32_t(sizeof buffer), buffer};
    if (coreaudio::AudioUnitRender(c.m_unit.get(), flags, time, bus, n, &list) != coreaudio::noErr) return 0;
    std::lock_guard<std::mutex> guard(c.m_lock);
    if (c.m_heard.size() + n <= c.m_heard.capacity()) c.m_heard.insert(c.m_heard.end(), buffer, buffer + n);
    return coreaudio::noErr;
  }
  std::unique_ptr<coreaudio::AudioUnit> m_unit;
  coreaudio::OSStatus m_status = coreaudio::noErr;
  mutable std::mutex m_lock;
  std::vector<float> m_heard;
};

// A unit playing a sine (48 kHz mono float, converted to the device) to a device's output.
class Tone {
 public:
  Tone(coreaudio::AudioDeviceID device, double frequency, double level) : m_step(2 * M_PI * frequency / 48000), m_level(level) {
    using namespace coreaudio;
    AudioUnit::open(kHALOutput, m_unit);
    m_status = m_unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, device);
    m_unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, makeLinearPCM(48000, 1, 32, true, true));
    m_unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                        AURenderCallbackStruct{&Tone::render, this});
    if (m_status == noErr) m_status = AudioUnitInitialize(m_unit.get());
    if (m_status == noErr) m_status = AudioOutputUnitStart(m_unit.get());
  }
  ~Tone() { AudioOutputUnitStop(m_unit.get()); }
  coreaudio::OSStatus status() const { return m_status; }

 private:
  static coreaudio::OSStatus render(void* self, coreaudio::AudioUnitRenderActionFlags*, const coreaudio::AudioTimeStamp*,
                                    uint32_t, uint32_t n, coreaudio::AudioBufferList* io) {
    auto& t = *static_cast<Tone*>(self);
    auto* out = static_cast<float*>(io->mBuffers[0].mData);
    for (uint32_t i = 0; i < n; ++i) {
      out[i] = float(t.m_level * std::sin(t.m_phase));
      t.m_phase = std::fmod(t.m_phase + t.m_step, 2 * M_PI);
    }
    return coreaudio::noErr;
  }
  std::unique_ptr<coreaudio::AudioUnit> m_unit;
  coreaudio::OSStatus m_status = coreaudio::noErr;
  double m_phase = 0, m_step, m_level;
};

// Goertzel energy of `frequency` in a 48 kHz signal read every `stride` samples from `first`.
inline double energyAt(const std::vector<float>& samples, double frequency, size_t stride = 1, size_t first = 0) {
  if (samples.size() <= first) return 0;
  return toneEnergy(samples.data() + first, (samples.size() - first) / stride, stride, frequency, 48000);
}

// What `sox FILE -n stat` says of a 48 kHz sound: its RMS amplitude and rough frequency.
struct SoxStat {
  double rms = -1, frequency = -1;
};
inline SoxStat soxStat(const std::vector<float>& samples, uint16_t channels, const std::filesystem::path& file) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
  writeWav16(file, 48000, channels, pcm);
  SoxStat stat;
  const std::string out = PipeWireDaemon::tool("(sox '" + file.string() + "' -n remix 1 stat 2>&1)");
  auto value = [&](const char* label) {
    const auto at = out.find(label);
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + out.find(':', at) + 1);
  };
  stat.rms = value("RMS     amplitude");
  stat.frequency = value("Rough   frequency");
  return stat;
}

// A handset's microphone (1 kHz) and earpiece, as a sound card's nodes would be.
using namespace coreaudio;

inline const TestNode::Description kMicrophone{"alsa_input.usb-Kite-2_USB_Phone-00.mono-fallback",
                                        "Kite-2 USB Phone",
                                        true,
                                        1,
                                        1000,
                                        0.3,
                                        {{"device.bus-path", "pci-0000:00:14.0-usb-0:2:1.0"},
                                         {"device.bus", "usb"},
                                         {"api.alsa.card", "3"},
                                         {"device.vendor.id", "0x0d8c"},
                                         {"device.product.id", "0x0408"}}};
inline const TestNode::Description kEarpiece{"alsa_output.usb-Kite-2_USB_Phone-00.analog-stereo", "Kite-2 USB Phone", false, 2, 0, 0, {}};

class PipeWireTest : public testing::Test {
 protected:
  void SetUp() override {
    m_daemon = std::make_unique<PipeWireDaemon>(TestEnvironment::home() / "pipewire", snippets());
    KAVRO_SKIP_WITHOUT_PIPEWIRE(*m_daemon);
    std::string error;
    m_host = linuxaudio::PipeWireHost::connect(error);
    ASSERT_TRUE(m_host) << error;
    installBackend(m_host);
  }
  void TearDown() override {
    installBackend(nullptr);
    m_host.reset();
    if (HasFailure() && m_daemon) std::fprintf(stderr, "%s", m_daemon->logs().c_str());
  }
  virtual std::vector<std::filesystem::path> snippets() const { return {}; }

  AudioDeviceID device(const std::string& uid) {
    std::optional<AudioDeviceID> id;
    eventually([&] { return (id = m_host->deviceByUID(uid)).has_value(); });
    return id.value_or(kAudioObjectUnknown);
  }
  static std::string text(AudioDeviceID device, AudioObjectPropertySelector selector) {
    std::string value;
    EXPECT_EQ(AudioObjectGetPropertyData(device, {selector, kAudioObjectPropertyScopeGlobal, 0}, value), noErr);
    return value;
  }
  static uint32_t number(AudioObjectID object, AudioObjectPropertySelector selector,
                         AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal, uint32_t element = 0) {
    uint32_t value = 0xFFFFFFFF;
    AudioObjectGetPropertyData(object, {selector, scope, element}, value);
    return value;
  }
  static float volume(AudioDeviceID device, bool input, uint32_t channel) {
    float value = -1;
    AudioObjectGetPropertyData(
        device,
        {kAudioDevicePropertyVolumeScalar, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel},
        value);
    return value;
  }
  // The node's channelVolumes as the daemon has them.
  std::string daemonVolumes(AudioDeviceID device) {
    return PipeWireDaemon::tool("(pw-dump | python3 -c \"import json,sys; "
                                "o=[x for x in json.load(sys.stdin) if x['id'] == " + std::to_string(m_host->nodeID(device)) + "][0]; "
                                "p=[x for x in o['info']['params']['Props'] if 'channelVolumes' in x][-1]; "
                                "print(' '.join('%.3f' % v for v in p['channelVolumes']), p['mute'])\" 2>&1 | tail -1)");
  }

  std::unique_ptr<PipeWireDaemon> m_daemon;
  std::shared_ptr<linuxaudio::PipeWireHost> m_host;
};

// Counts the notices of one property of one object.
struct Notices {
  AudioObjectID object;
  AudioObjectPropertyAddress address;
  std::atomic<int> count{0};
  Notices(AudioObjectID o, AudioObjectPropertySelector selector,
          AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
          AudioObjectPropertyElement element = kAudioObjectPropertyElementWildcard)
      : object(o), address{selector, scope, element} {
    AudioObjectAddPropertyListener(object, address, &Notices::heard, this);
  }
  ~Notices() { AudioObjectRemovePropertyListener(object, address, &Notices::heard, this); }
  static OSStatus heard(AudioObjectID, uint32_t, const AudioObjectPropertyAddress*, void* self) {
    ++static_cast<Notices*>(self)->count;
    return noErr;
  }
};

}  // namespace kavro::test
