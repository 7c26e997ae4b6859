#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/deviceaccess/FakeHAL.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"

using namespace mtcoreaudio;
using foundation::Clock;
using foundation::RunLoop;
using kavro::test::simDevice;

namespace {

constexpr int kOut = kMTCoreAudioDevicePlaybackDirection, kIn = kMTCoreAudioDeviceRecordDirection;

std::shared_ptr<sim::SimAudioHost> installHost() {
  Clock::useVirtual();
  coreaudio::waitForNotifications();
  sim::HostDescription host;
  host.devices = {simDevice("Speaker", 0, 2), simDevice("Headset", 1, 2)};
  host.devices[1].outputStreams = {2, 1};
  return sim::SimAudioHost::install(host);
}

// Every notice, as "what device channel direction", with the thread it came on.
struct Recorder : MTCoreAudioHardwareDelegate, MTCoreAudioDeviceDelegate {
  std::vector<std::string> notices;
  bool offMainThread = false;
  void note(std::string text) {
    offMainThread = offMainThread || !RunLoop::isMainThread();
    notices.push_back(std::move(text));
  }
  void audioHardwareDeviceListDidChange() override { note("devices"); }
  void audioHardwareDefaultInputDeviceDidChange() override { note("default input"); }
  void audioHardwareDefaultOutputDeviceDidChange() override { note("default output"); }
  void audioDeviceVolumeDidChange(MTCoreAudioDevice& d, uint32_t channel, int direction) override {
    note(*d.deviceName() + " volume " + std::to_string(channel) + " " + std::to_string(direction));
  }
  void audioDeviceMuteDidChange(MTCoreAudioDevice& d, uint32_t channel, int direction) override {
    note(*d.deviceName() + " mute " + std::to_string(channel) + " " + std::to_string(direction));
  }
};

void deliverNotices() {
  coreaudio::waitForNotifications();
  RunLoop::main().runUntilIdle();
}

}  // namespace

TEST(MTCoreAudio, DevicesAreFoundListedAndDescribed) {
  auto host = installHost();
  auto all = MTCoreAudioDevice::allDevices();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->deviceName(), "Speaker");
  EXPECT_EQ(all[1]->deviceUID(), "Headset-uid");
  auto headset = MTCoreAudioDevice::deviceWithUID("Headset-uid");
  ASSERT_TRUE(headset);
  EXPECT_EQ(headset->deviceID(), *host->deviceByName("Headset"));
  EXPECT_EQ(MTCoreAudioDevice::deviceWithUID("nobody"), nullptr);
  EXPECT_EQ(headset->channelsForDirection(kIn), 1u);
  EXPECT_EQ(headset->channelsForDirection(kOut), 3u);
  EXPECT_EQ(all[0]->channelsForDirection(kIn), 0u);
  EXPECT_EQ(MTCoreAudioDevice::defaultInputDevice()->deviceName(), "Headset");
  EXPECT_EQ(MTCoreAudioDevice::defaultOutputDevice()->deviceName(), "Speaker");
  EXPECT_EQ(headset->nominalSampleRate(), 48000.0);
  EXPECT_EQ(headset->deviceMaxVariableBufferSizeInFrames(), 256u);
  auto streams = headset->streamsForDirection(kOut);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].numberChannels(), 1u);
  EXPECT_EQ(streams[1].streamDescriptionForSide(0).audioStreamBasicDescription().mChannelsPerFrame, 1u);
  EXPECT_TRUE(streams[0].streamDescriptionForSide(0).isCanonicalFormat());
  EXPECT_FALSE(MTCoreAudioStreamDescription(coreaudio::makeLinearPCM(48000, 2, 16, false, true)).isCanonicalFormat());

  EXPECT_TRUE(headset->setVolume(0.25f, 1, kOut));
  EXPECT_TRUE(headset->setMute(true, 0, kIn));
  auto info = headset->volumeInfoForChannel(1, kOut);
  EXPECT_TRUE(info.hasVolume && info.canSetVolume && info.canMute);
  EXPECT_EQ(info.theVolume, 0.25f);
  EXPECT_TRUE(headset->volumeInfoForChannel(0, kIn).isMuted);
  EXPECT_FALSE(headset->volumeInfoForChannel(0, kOut).isMuted);
  EXPECT_FALSE(headset->volumeInfoForChannel(9, kOut).hasVolume);
  EXPECT_FALSE(headset->setVolume(0.5f, 9, kOut));
  EXPECT_FALSE(headset->setDataSource("Microphone", kIn)) << "the simulated devices have no data sources";
}

TEST(MTCoreAudio, NoticesReachTheDelegatesOnTheMainLoopUntilTheyLetGo) {
  auto host = installHost();
  auto recorder = std::make_shared<Recorder>();
  MTCoreAudioDevice::setDelegate(std::weak_ptr<MTCoreAudioHardwareDelegate>(recorder));
  auto headset = MTCoreAudioDevice::deviceWithUID("Headset-uid");
  headset->setDelegate(std::weak_ptr<MTCoreAudioDeviceDelegate>(recorder));

  headset->setVolume(0.5f, 2, kOut);  // our own change is reported too
  headset->setMute(true, 0, kIn);
  const auto added = host->addDevice(simDevice("Line", 1, 0));
  host->setDefaultDevice(coreaudio::kAudioHardwarePropertyDefaultInputDevice, added);
  deliverNotices();
  EXPECT_EQ(recorder->notices, (std::vector<std::string>{"Headset volume 2 0", "Headset mute 0 1", "devices",
                                                         "default input"}));
  EXPECT_FALSE(recorder->offMainThread);

  recorder->notices.clear();
  MTCoreAudioDevice::setDelegate(std::weak_ptr<MTCoreAudioHardwareDelegate>());
  headset->setDelegate(std::weak_ptr<MTCoreAudioDeviceDelegate>());
  headset->setVolume(0.75f, 2, kOut);
  host->removeDevice(added);
  deliverNotices();
  EXPECT_TRUE(recorder->notices.empty());
}

TEST(MTCoreAudio, TheIOTargetFillsTheOutputWhileRunningAndNotPaused) {
  auto host = installHost();
  auto speaker = MTCoreAudioDevice::deviceWithUID("Speaker-uid");
  std::atomic<int> calls{0};
  std::atomic<bool> onIOThread{true};
  const auto caller = std::this_thread::get_id();
  int clientData = 0;
  speaker->setIOTarget(
      [&](MTCoreAudioDevice& device, const coreaudio::AudioTimeStamp&, const coreaudio::AudioBufferList* in,
          const coreaudio::AudioTimeStamp&, coreaudio::AudioBufferList* out, const coreaudio::AudioTimeStamp&,
          void* data) -> coreaudio::OSStatus {
        if (std::this_thread::get_id() == caller || &device != speaker.get() || data != &clientData || in)
          onIOThread = false;
        auto* samples = static_cast<float*>(out->mBuffers[0].mData);
        std::fill(samples, samples + out->mBuffers[0].mDataByteSize / sizeof(float), 0.5f);
        ++calls;
        return 0;
      },
      &clientData);
  ASSERT_TRUE(speaker->deviceStart());
  const auto device = speaker->deviceID();
  ASSERT_TRUE(kavro::test::waitFor([&] { return host->playedFrames(device) >= 1024; }));
  speaker->setDevicePaused(true);
  const int whilePaused = calls.load();
  host->clearPlayedOutput(device);
  ASSERT_TRUE(kavro::test::waitFor([&] { return host->playedFrames(device) >= 512; }));
  speaker->deviceStop();
  const int atStop = calls.load();
  Clock::sleepFor(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), atStop) << "no call after the stop";
  EXPECT_LE(atStop - whilePaused, 1) << "at most the cycle that was running when the pause came";
  EXPECT_TRUE(onIOThread);
  auto played = host->playedOutput(device);
  ASSERT_GE(played.size(), 2u * 512u);
  EXPECT_EQ(played.back(), 0.0f) << "silent while paused";
  EXPECT_FALSE(speaker->isRunning());
}

TEST(MTCoreAudio, ADataSourceIsChosenByItsName) {
  Clock::useVirtual();
  coreaudio::waitForNotifications();
  auto fake = std::make_shared<kavro::test::FakeHAL>();
  coreaudio::installBackend(fake);
  const coreaudio::AudioObjectPropertyAddress list{coreaudio::kAudioDevicePropertyDataSources,
                                                   coreaudio::kAudioObjectPropertyScopeInput, 0};
  const coreaudio::AudioObjectPropertyAddress current{coreaudio::kAudioDevicePropertyDataSource,
                                                      coreaudio::kAudioObjectPropertyScopeInput, 0};
  const coreaudio::AudioObjectPropertyAddress names{coreaudio::kAudioDevicePropertyDataSourceNameForIDCFString,
                                                    coreaudio::kAudioObjectPropertyScopeInput, 0};
  fake->set(100, list, std::vector<coreaudio::AudioObjectID>{1, 2});
  fake->set(100, current, uint32_t(1), true);
  fake->translate(100, names, 1, "Line In");
  fake->translate(100, names, 2, "Microphone");
  auto device = MTCoreAudioDevice::deviceWithID(100);
  EXPECT_TRUE(device->setDataSource("Microphone", kIn));
  EXPECT_EQ(std::get<uint32_t>(fake->value(100, current)), 2u);
  EXPECT_FALSE(device->setDataSource("Headphones", kIn));
  EXPECT_FALSE(device->setDataSource("Microphone", kOut));
}

TEST(MTCoreAudio, BufferListsHoldAndCopyFramesPerChannel) {
  auto* planar = MTAudioBufferListNew(2, 4, false);
  auto* interleaved = MTAudioBufferListNew(3, 6, true);
  ASSERT_TRUE(planar && interleaved);
  EXPECT_EQ(planar->mNumberBuffers, 2u);
  EXPECT_EQ(MTAudioBufferListChannelCount(planar), 2u);
  EXPECT_EQ(MTAudioBufferListFrameCount(planar), 4u);
  EXPECT_EQ(MTAudioBufferListChannelCount(interleaved), 3u);
  EXPECT_EQ(MTAudioBufferListFrameCount(interleaved), 6u);
  EXPECT_EQ(MTAudioBufferListNew(9, 4, false), nullptr) << "more buffers than a list holds";
  EXPECT_EQ(MTAudioBufferListNew(2, 0, true), nullptr);

  for (int c = 0; c < 2; ++c)
    for (int f = 0; f < 4; ++f) static_cast<float*>(planar->mBuffers[c].mData)[f] = float(10 * c + f);
  // Frames 1 to 3 of each channel to frames 4 and 5 of the interleaved list: cut to what fits.
  EXPECT_EQ(MTAudioBufferListCopy(planar, 1, interleaved, 4, 3), 2u);
  const auto* out = static_cast<const float*>(interleaved->mBuffers[0].mData);
  EXPECT_EQ(out[4 * 3 + 0], 1.0f);
  EXPECT_EQ(out[4 * 3 + 1], 11.0f);
  EXPECT_EQ(out[5 * 3 + 0], 2.0f);
  EXPECT_EQ(out[5 * 3 + 1], 12.0f);
  EXPECT_EQ(out[5 * 3 + 2], 0.0f) << "a channel the source lacks stays as it was";
  EXPECT_EQ(out[3 * 3 + 0], 0.0f);
  EXPECT_EQ(MTAudioBufferListCopy(planar, 4, interleaved, 0, 1), 0u);
  MTAudioBufferListDispose(planar);
  MTAudioBufferListDispose(interleaved);
}
