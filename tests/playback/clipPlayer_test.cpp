#include "playback/clipPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace coreaudio;
using foundation::Clock;
using kavro::test::simDevice;
using kavro::test::waitFor;

namespace {

class ClipPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual();
    sim::HostDescription description;
    description.devices = {simDevice("Handset", 1, 2, 48000, 256), simDevice("Mic Only", 1, 0),
                           simDevice("Other Out", 0, 1, 44100, 512)};
    host = sim::SimAudioHost::install(description);
    handset = *host->deviceByName("Handset");
    micOnly = *host->deviceByName("Mic Only");
    other = *host->deviceByName("Other Out");
  }

  // A 16-bit mono WAV of pseudo-random samples (full scale included).
  std::string makeWav(const std::string& name, uint32_t rate, size_t frames, uint32_t seed) {
    samples.assign(frames, 0);
    uint32_t x = seed;
    for (auto& s : samples) {
      x = x * 1664525u + 1013904223u;
      s = int16_t(x >> 16);
    }
    samples[0] = -32768;
    samples[1] = 32767;
    const auto path = kavro::test::TestEnvironment::home() / name;
    kavro::test::writeWav16(path, rate, 1, samples);
    return path.string();
  }

  bool playing(AudioDeviceID device) { return host->runningIO(device) > 0; }

  std::shared_ptr<sim::SimAudioHost> host;
  AudioDeviceID handset = 0, micOnly = 0, other = 0;
  std::vector<int16_t> samples;
};

}  // namespace

// The device receives exactly the file, converted to its own format (float, stereo: the mono
// channel on both sides), then silence, and the unit stops by itself.
TEST_F(ClipPlayerTest, PlaysAWavToTheEndAndStopsByItself) {
  const auto path = makeWav("tone.wav", 48000, 1000, 7);
  ASSERT_EQ(cp_playFile(handset, path.c_str()), 0);
  ASSERT_TRUE(waitFor([&] { return !playing(handset); }, foundation::seconds(5)));
  const auto played = host->playedOutput(handset);
  ASSERT_GE(played.size(), 2 * 1000u);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(played[2 * i], float(samples[i]) / 32768.0f) << "frame " << i;
    ASSERT_EQ(played[2 * i + 1], played[2 * i]) << "frame " << i;
  }
  for (size_t i = 2000; i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f) << "sample " << i;
  // Four cycles carry the file (the last one partly silent), the fifth finds it finished.
  EXPECT_EQ(host->playedFrames(handset), 5u * 256u);
}

// A file at another rate is resampled to the device's and plays for its own duration.
TEST_F(ClipPlayerTest, ResamplesToTheDeviceRate) {
  const auto path = makeWav("short.wav", 48000, 4800, 3);  // 0.1 s
  ASSERT_EQ(cp_playFile(other, path.c_str()), 0);
  ASSERT_TRUE(waitFor([&] { return !playing(other); }, foundation::seconds(5)));
  const auto played = host->playedOutput(other);
  size_t last = played.size();
  while (last > 0 && played[last - 1] == 0.0f) --last;
  EXPECT_NEAR(double(last), 4410.0, 30.0);
}

TEST_F(ClipPlayerTest, FailuresReleaseThePlayer) {
  const auto path = makeWav("tone.wav", 48000, 100, 1);
  EXPECT_EQ(cp_initFile(path.c_str()), -192) << "no player yet";
  EXPECT_EQ(cp_playFile(micOnly, path.c_str()), -192);
  EXPECT_EQ(cp_initFile(path.c_str()), -192) << "no player remains";

  EXPECT_EQ(cp_playFile(handset, "/nonexistent/file.wav"), kAudioFileFileNotFoundError);
  EXPECT_EQ(cp_initFile(path.c_str()), -192);

  host->setOutputUnitAvailable(false);
  EXPECT_EQ(cp_initPlayer(handset), -192);
  host->setOutputUnitAvailable(true);
  EXPECT_EQ(cp_initPlayer(handset), 0);
  EXPECT_EQ(cp_initFile(path.c_str()), 0);
}

// A new file stops the one playing; on the same device the unit is reused and the new file plays
// from its first packet, on another device the first sound stops and the second plays there.
TEST_F(ClipPlayerTest, ANewFileReplacesTheOnePlaying) {
  const auto longPath = makeWav("long.wav", 48000, 48000, 11);
  const auto shortPath = makeWav("short.wav", 48000, 600, 12);
  const auto shortSamples = samples;
  ASSERT_EQ(cp_playFile(handset, longPath.c_str()), 0);
  Clock::sleepFor(foundation::seconds(0.1));
  ASSERT_EQ(cp_playFile(handset, shortPath.c_str()), 0);
  host->clearPlayedOutput(handset);  // no cycle runs until this thread waits
  ASSERT_TRUE(waitFor([&] { return !playing(handset); }, foundation::seconds(5)));
  const auto played = host->playedOutput(handset);
  for (size_t i = 0; i < shortSamples.size(); ++i)
    ASSERT_EQ(played[2 * i], float(shortSamples[i]) / 32768.0f) << "frame " << i;

  ASSERT_EQ(cp_playFile(handset, longPath.c_str()), 0);
  Clock::sleepFor(foundation::seconds(0.1));
  ASSERT_EQ(cp_playFile(other, shortPath.c_str()), 0);
  EXPECT_FALSE(playing(handset));
  ASSERT_TRUE(waitFor([&] { return !playing(other); }, foundation::seconds(5)));
  // And after the end the same device plays again.
  ASSERT_EQ(cp_playFile(other, shortPath.c_str()), 0);
  EXPECT_TRUE(playing(other));
}

TEST_F(ClipPlayerTest, GetDeviceIDMatchesExactlyAndSkipsUnreadableDevices) {
  uint32_t id = 12345;
  EXPECT_EQ(cp_getDeviceID("Other Out-uid", &id), 0);
  EXPECT_EQ(id, other);
  id = 12345;
  EXPECT_EQ(cp_getDeviceID("other out-uid", &id), -192);
  EXPECT_EQ(id, 12345u);

  host->failProperty(handset, kAudioDevicePropertyDeviceUID, kAudioHardwareUnspecifiedError);
  EXPECT_EQ(cp_getDeviceID("Mic Only-uid", &id), 0) << "a device listed before it cannot be read";
  EXPECT_EQ(id, micOnly);
  EXPECT_EQ(cp_getDeviceID("Handset-uid", &id), -192);
}
