#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/Clock.h"
#include "platform/portrouter/PortRouter.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"

using namespace coreaudio;
using foundation::Clock;
using foundation::seconds;
using kavro::test::simDevice;
using kavro::test::toneEnergy;

namespace {

sim::AudioDeviceDescription sineInput(sim::AudioDeviceDescription d, double frequency) {
  d.input.kind = sim::InputSignal::Kind::Sine;
  d.input.frequency = frequency;
  d.input.level = 0.5;
  return d;
}

sim::AudioDeviceDescription virtualDevice(const std::string& name) {
  auto d = simDevice(name, 2, 2, 48000, 512);
  d.uid = name == portrouter::kVirtualMicrophoneName ? "VMic" : "VSpk";
  d.loopback = true;
  return d;
}

// The host of these tests: the two virtual devices, a handset with a 44.1 kHz mono microphone
// (a 1 kHz tone) and a 16 kHz mono speaker, and a second microphone (a 440 Hz tone).
std::shared_ptr<sim::SimAudioHost> installHost() {
  sim::HostDescription host;
  host.devices = {virtualDevice(portrouter::kVirtualMicrophoneName), virtualDevice(portrouter::kVirtualSpeakerName),
                  sineInput(simDevice("Handset", 1, 1, 44100, 441), 1000), simDevice("Speaker", 0, 1, 16000, 160),
                  sineInput(simDevice("Other", 1, 0, 48000, 256), 440)};
  return sim::SimAudioHost::install(host);
}

// Captures a device's input (interleaved float at the device's rate) while it runs.
class Capture {
 public:
  explicit Capture(AudioDeviceID device) {
    AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0}, m_unit);
    m_unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
    m_unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
    m_unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, device);
    m_unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1,
                        makeLinearPCM(48000, 1, 32, true, true));
    m_unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                        AURenderCallbackStruct{&Capture::input, this});
    m_heard.reserve(48000 * 10);
    AudioUnitInitialize(m_unit.get());
    AudioOutputUnitStart(m_unit.get());
  }
  ~Capture() { AudioOutputUnitStop(m_unit.get()); }
  // What was heard after `skip` seconds, for `length` seconds (48 kHz mono).
  std::vector<float> heard(double skip, double length) const {
    const size_t from = std::min(m_heard.size(), size_t(skip * 48000));
    const size_t to = std::min(m_heard.size(), from + size_t(length * 48000));
    return {m_heard.begin() + from, m_heard.begin() + to};
  }
  size_t frames() const { return m_heard.size(); }

 private:
  static OSStatus input(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, uint32_t bus,
                        uint32_t n, AudioBufferList*) {
    auto& c = *static_cast<Capture*>(self);
    float buffer[4096];
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, uint32_t(sizeof buffer), buffer};
    AudioUnitRender(c.m_unit.get(), flags, time, bus, n, &list);
    c.m_heard.insert(c.m_heard.end(), buffer, buffer + n);
    return noErr;
  }
  std::unique_ptr<AudioUnit> m_unit;
  std::vector<float> m_heard;
};

double energy(const std::vector<float>& s, double frequency, double rate = 48000) {
  return s.empty() ? 0.0 : toneEnergy(s.data(), s.size(), 1, frequency, rate);
}

class PortRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual();
    host = installHost();
  }
  void TearDown() override {
    portrouter::stop_virtual_mic_routing();
    portrouter::stop_virtual_speaker_routing();
  }
  AudioDeviceID device(const std::string& name) const { return *host->deviceByName(name); }
  std::shared_ptr<sim::SimAudioHost> host;
};

}  // namespace

// The handset's tone reaches every process capturing the virtual microphone, converted from
// 44.1 kHz mono; a restart follows the new choice; stopping ends the flow.
TEST_F(PortRouterTest, MicrophoneRouteFeedsTheVirtualMicrophone) {
  Capture capture(device(portrouter::kVirtualMicrophoneName));
  EXPECT_FALSE(portrouter::is_virtual_mic_routing());
  portrouter::set_virtual_mic_src("Handset-uid");
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  EXPECT_TRUE(portrouter::is_virtual_mic_routing());
  Clock::sleepFor(seconds(1.0));
  const auto routed = capture.heard(0.5, 0.4);
  EXPECT_GT(energy(routed, 1000), 0.03);
  EXPECT_LT(energy(routed, 440), 0.001);

  portrouter::set_virtual_mic_src("Other-uid");
  EXPECT_TRUE(portrouter::is_virtual_mic_routing());
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  Clock::sleepFor(seconds(1.0));
  const auto rerouted = capture.heard(1.5, 0.4);
  EXPECT_GT(energy(rerouted, 440), 0.03);
  EXPECT_LT(energy(rerouted, 1000), 0.001);

  EXPECT_EQ(portrouter::stop_virtual_mic_routing(), 0);
  EXPECT_FALSE(portrouter::is_virtual_mic_routing());
  Clock::sleepFor(seconds(0.5));
  const auto after = capture.heard(2.2, 0.2);
  ASSERT_FALSE(after.empty());
  for (float v : after) ASSERT_EQ(v, 0.0f);
}

// What reaches the virtual speaker is played on the 16 kHz mono destination.
TEST_F(PortRouterTest, SpeakerRoutePlaysTheVirtualSpeakerOnTheDestination) {
  // The far side: a unit playing a 440 Hz tone to the virtual speaker.
  struct Tone {
    uint64_t n = 0;
  } tone;
  std::unique_ptr<AudioUnit> player;
  AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0}, player);
  player->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                      device(portrouter::kVirtualSpeakerName));
  player->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, makeLinearPCM(48000, 1, 32, true, true));
  player->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                      AURenderCallbackStruct{[](void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                                                uint32_t frames, AudioBufferList* io) -> OSStatus {
                                               auto& t = *static_cast<Tone*>(ref);
                                               auto* out = static_cast<float*>(io->mBuffers[0].mData);
                                               for (uint32_t i = 0; i < frames; ++i, ++t.n)
                                                 out[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(t.n) / 48000));
                                               return noErr;
                                             },
                                             &tone});
  AudioUnitInitialize(player.get());
  AudioOutputUnitStart(player.get());

  const AudioDeviceID speaker = device("Speaker");
  portrouter::set_virtual_speaker_dest("Speaker-uid");
  ASSERT_EQ(portrouter::start_virtual_speaker_routing(), 0);
  EXPECT_TRUE(portrouter::is_virtual_speaker_routing());
  EXPECT_FALSE(portrouter::is_virtual_mic_routing());
  Clock::sleepFor(seconds(1.0));
  const auto played = host->playedOutput(speaker);
  ASSERT_GT(played.size(), 12000u);
  EXPECT_GT(toneEnergy(played.data() + 8000, 4000, 1, 440, 16000), 0.03);

  EXPECT_EQ(portrouter::stop_virtual_speaker_routing(), 0);
  EXPECT_FALSE(portrouter::is_virtual_speaker_routing());
  const uint64_t stopped = host->playedFrames(speaker);
  Clock::sleepFor(seconds(0.5));
  EXPECT_EQ(host->playedFrames(speaker), stopped);
  AudioOutputUnitStop(player.get());
}

TEST_F(PortRouterTest, RoutesThatCannotBeBuiltFailAndDoNotRun) {
  EXPECT_EQ(portrouter::start_virtual_mic_routing(), kAudioHardwareBadDeviceError);  // nothing chosen
  portrouter::set_virtual_mic_src("NoSuchDevice");
  EXPECT_EQ(portrouter::start_virtual_mic_routing(), kAudioHardwareBadDeviceError);
  portrouter::set_virtual_speaker_dest("Handset-uid");
  ASSERT_EQ(portrouter::start_virtual_speaker_routing(), 0);
  host->removeDevice(device(portrouter::kVirtualSpeakerName));
  // A restart looks the virtual device up again, and it is gone.
  EXPECT_EQ(portrouter::start_virtual_speaker_routing(), kAudioHardwareBadDeviceError);
  EXPECT_FALSE(portrouter::is_virtual_mic_routing());
  EXPECT_FALSE(portrouter::is_virtual_speaker_routing());
}
