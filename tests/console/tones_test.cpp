// The key and DTMF tones on the handset's own output, as the simulated audio host receives them:
// the samples against a tone computed here, the silent channel, the output volume during and
// after a key click. On the virtual clock.
#include <cmath>

#include "console/DTMF_Buffer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"
#include "tests/console/ControllerFixture.h"
#include "tests/support/AllocationCounter.h"

using namespace kite2;
using namespace kite2::test;
using mtcoreaudio::MTCoreAudioDevice;

namespace {

constexpr int kOut = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;

class TonesTest : public ControllerTest {
 protected:
  void TearDown() override {
    defaults().removeObjectForKey("KeyToneVolume");
    ControllerTest::TearDown();
    if (output) host->removeDevice(output);
  }
  static foundation::UserDefaults defaults() {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  }
  // A handset whose earpiece runs at `rate`, attached to a started controller.
  void attach(double rate) {
    if (output) host->removeDevice(output);
    auto& handset = plug(0x1A200000);
    const auto original = MTCoreAudioDevice::deviceWithID(*handset.audioDevice());
    sim::AudioDeviceDescription audio;
    audio.name = *original->deviceName();
    audio.uid = *original->deviceUID();
    audio.inputStreams = {1};
    audio.outputStreams = {2};
    audio.sampleRate = rate;
    host->removeDevice(original->deviceID());
    output = host->addDevice(audio);
    start();
    ASSERT_TRUE(runUntil([&] { return controller->handsetOutputDevice() != nullptr; }));
    settle();
  }
  std::pair<float, float> volumes() const {
    return {host->volume(output, false, 1).value_or(-1), host->volume(output, false, 2).value_or(-1)};
  }

  coreaudio::AudioDeviceID output = 0;
};

// The reference: the two sines of "1" (697 and 1209 Hz) summed for 7000 samples, with the phase
// turn of the generator.
std::vector<float> referenceOfOne(double rate) {
  std::vector<float> tone;
  double a1 = 0, a2 = 0;
  const double d1 = 697 * 6.28318 / float(rate), d2 = 1209 * 6.28318 / float(rate);
  for (int i = 0; i < 7000; ++i) {
    tone.push_back(float(std::sin(a1) + std::sin(a2)));
    a1 += d1;
    if (a1 > 6.28318) a1 -= 6.28318;
    a2 += d2;
    if (a2 > 6.28318) a2 -= 6.28318;
  }
  return tone;
}

// One cycle's output of two channels, as a device hands it to its I/O target (filled with 9.0, a
// value no tone has).
struct StereoCycle {
  explicit StereoCycle(size_t frames) : left(frames, 9.0f), right(frames, 9.0f) {
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, uint32_t(frames * 4), left.data()};
    list.mBuffers[1] = {1, uint32_t(frames * 4), right.data()};
  }
  // The first channel carries the reference (then silence), the second silence throughout.
  void expectToneOfOne(double rate) const {
    const auto reference = referenceOfOne(rate);
    for (size_t f = 0; f < left.size(); ++f) {
      ASSERT_NEAR(left[f], f < reference.size() ? reference[f] : 0.0f, 1e-6f) << f;
      ASSERT_EQ(right[f], 0.0f) << f;
    }
  }
  std::vector<float> left, right;
  coreaudio::AudioBufferList list;
};

// DTMF "1" for 200 ms at 44.1 kHz on a stereo earpiece: the two sines on channel 0 for 7000
// samples, then silence until the device stops; channel 1 silent throughout.
TEST_F(TonesTest, DtmfOneIsTwoSinesOnTheFirstChannelThenSilence) {
  defaults().setObject(foundation::Value("2"), "KeyToneVolume");
  attach(44100);
  host->clearPlayedOutput(output);
  controller->playDTMF('1');
  ASSERT_TRUE(runUntil([&] { return host->playedFrames(output) > 0 && host->runningIO(output) == 0; }));
  settle();
  const auto played = host->playedOutput(output);
  const size_t frames = played.size() / 2;
  ASSERT_GE(frames, 8000u) << "about 200 ms of cycles";
  EXPECT_LE(frames, 9500u);
  const auto reference = referenceOfOne(44100);
  size_t wrong = 0;
  for (size_t f = 0; f < frames; ++f) {
    const float expected = f < reference.size() ? reference[f] : 0.0f;
    wrong += std::abs(played[2 * f] - expected) > 1e-6f || played[2 * f + 1] != 0.0f;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(host->runningIO(output), 0) << "the device stopped";
}

// The key click plays at the stored key-tone volume (1: half, 2: full, 0: no tone at all) and
// the earpiece's own volumes come back afterwards, on both channels (also on one the window has
// never shown).
TEST_F(TonesTest, AKeyClickPlaysAtTheStoredVolume) {
  struct Case {
    const char* stored;
    float during;  // < 0: no tone
  };
  for (const Case& c : {Case{"0", -1}, Case{"1", 0.5f}, Case{"2", 1.0f}}) {
    SCOPED_TRACE(std::string("key-tone volume ") + c.stored);
    defaults().setObject(foundation::Value(c.stored), "KeyToneVolume");
    attach(48000);
    // The earpiece's volumes as the attach left them (the right channel never moved by anyone).
    const std::pair<float, float> own = volumes();
    ASSERT_NE(own.first, own.second);
    host->clearPlayedOutput(output);
    // The volumes as the main loop sees them every millisecond while the click plays.
    std::vector<std::pair<float, float>> seen{volumes()};
    auto sampler = foundation::Timer::scheduled(std::chrono::milliseconds(1), true, [&](foundation::Timer&) {
      if (volumes() != seen.back()) seen.push_back(volumes());
    });
    controller->processPlayDTMF();
    foundation::RunLoop::main().runFor(std::chrono::milliseconds(300));
    sampler->invalidate();
    const std::pair<float, float> tone{c.during, c.during};
    EXPECT_EQ(seen.back(), own);
    if (c.during < 0) {
      EXPECT_EQ(seen.size(), 1u);
      EXPECT_EQ(host->playedFrames(output), 0u);
    } else {
      EXPECT_NE(std::find(seen.begin(), seen.end(), tone), seen.end());
      // Nothing but the two volumes of each channel (the channels change one after the other).
      for (const auto& [left, right] : seen) {
        EXPECT_TRUE(left == own.first || left == tone.first) << left;
        EXPECT_TRUE(right == own.second || right == tone.second) << right;
      }
      EXPECT_GT(host->playedFrames(output), 3000u) << "80 ms at 48 kHz";
    }
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
  }
}

// After the output's format changed, the generator takes the stream as it runs now: a new rate
// in place (the next tone is made at it, without a new generator in the device's I/O target); a
// stream of other channels it leaves to a new generator.
TEST_F(TonesTest, TheGeneratorTakesTheOutputsNewRateAndLeavesOtherStreams) {
  const auto device = [&](const std::string& uid, double rate, std::vector<uint32_t> streams) {
    sim::AudioDeviceDescription audio;
    audio.name = audio.uid = uid;
    audio.outputStreams = std::move(streams);
    audio.sampleRate = rate;
    const auto id = host->addDevice(audio);
    return MTCoreAudioDevice::deviceWithID(id);
  };
  const auto at44 = device("ToneTest44", 44100, {2});
  const auto at48 = device("ToneTest48", 48000, {2});
  const auto wider = device("ToneTestWide", 48000, {3});
  ASSERT_TRUE(at44 && at48 && wider);
  auto generator = DTMF_Buffer::initWithOutputDevice(*at44);
  ASSERT_TRUE(generator);
  EXPECT_FALSE(generator->selectStream(*wider));
  ASSERT_TRUE(generator->selectStream(*at48));
  StereoCycle cycle(7100);
  generator->setDTMF_Key('1');
  generator->readToAudioBufferList(&cycle.list, {});
  cycle.expectToneOfOne(48000);
  for (const auto& d : {at44, at48, wider}) host->removeDevice(d->deviceID());
}

// A cycle longer than the generator was made for (a sound server's quantum grew) is filled to
// its end, without an allocation; a character without a tone ("+") is silence.
TEST(DtmfBuffer, FillsEveryFrameOfALongCycleAndGivesSilenceWithoutATone) {
  auto generator = DTMF_Buffer::initWithOutputSampleRate(44100, 2, 1000);
  ASSERT_TRUE(generator);
  StereoCycle cycle(2500);
  generator->setDTMF_Key('1');
  {
    // The I/O thread's work allocates nothing.
    kavro::test::CountedScope counted;
    generator->readToAudioBufferList(&cycle.list, {});
    EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
  }
  cycle.expectToneOfOne(44100);
  generator->setDTMF_Key('+');
  generator->readToAudioBufferList(&cycle.list, {});
  EXPECT_TRUE(std::all_of(cycle.left.begin(), cycle.left.end(), [](float s) { return s == 0.0f; }));
}

}  // namespace
