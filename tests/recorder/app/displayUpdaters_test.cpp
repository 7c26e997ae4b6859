// The display updaters: their texts, the gauge, and what the display shows over a recording, a
// microphone test and a pause, on the virtual clock (the test thread plays the audio thread).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "recorder/app/playerUnitUIUpdater.h"
#include "recorder/app/recorderUnitUIUpdater.h"
#include "tests/recorder/support/fakeSource.h"
#include "tests/recorder/support/recordingView.h"

namespace recorder {
namespace {

using Texts = std::vector<std::string>;

TEST(displayUpdatersTest, TextsOfARecordingAndOfAFile) {
  struct Recording {
    std::string type;
    int rate, bitrate, channels;
    Texts expected;
  };
  for (const Recording& c : {Recording{"M4A", 44100, 128, 2, {"AAC", "44.1K", "N/A", "Stereo"}},
                             Recording{"MP3", 8000, 320, 1, {"MP3", "8.0K", "320Kbit", "Mono"}},
                             Recording{"MP3", 48000, 192, 2, {"MP3", "48K", "192Kbit", "Stereo"}},
                             Recording{"WAV", 22050, 128, 2, {"WAV", "22.05K", "N/A", "Stereo"}},
                             Recording{"WAV", 32000, 128, 6, {"WAV", "32.0K", "N/A", "6"}}}) {
    EXPECT_EQ((Texts{recorderUnitUIUpdater::typeText(c.type), recorderUnitUIUpdater::rateText(c.rate),
                     recorderUnitUIUpdater::bitrateText(c.type, c.bitrate), recorderUnitUIUpdater::channelsText(c.channels)}),
              c.expected);
  }
  struct File {
    std::string type;
    double rate, kbps;
    uint32_t channels;
    Texts expected;
  };
  const double none = std::numeric_limits<double>::infinity();
  for (const File& c : {File{"MP3", 44100, 128.4, 2, {"44.1K", "128Kbit", "Stereo"}},
                        File{"WAV", 16000, 256, 1, {"16000", "N/A", "Mono"}},
                        File{"AAC", 22050, 64, 2, {"22.05K", "N/A", "Stereo"}},
                        // A file of no length: the measured bit rate divided by zero.
                        File{"MP3", 8000, none, 1, {"8.0K", "N/A", "Mono"}},
                        File{"MP3", 32000, std::nan(""), 4, {"32.0K", "N/A", "4"}}}) {
    EXPECT_EQ((Texts{playerUnitUIUpdater::rateText(c.rate), playerUnitUIUpdater::bitrateText(c.type, c.kbps),
                     playerUnitUIUpdater::channelsText(c.channels)}),
              c.expected);
  }
}

TEST(displayUpdatersTest, TheGaugeShowsThePeakInsideZeroToHundred) {
  for (const auto& [peak, value] : {std::pair{0.5f, 50}, {0.0f, 0}, {0.999f, 99}, {1.7f, 100}, {-1.0f, 0}})
    EXPECT_EQ(recorderUnitUIUpdater::gaugeValue(peak), value) << peak;
}

class displayUpdaterFixture : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    foundation::RunLoop::main();
  }
  // One 512-frame cycle of the capture thread, its first sample `peak`.
  int32_t cycle(baseAudioProcUnit& unit, float peak = 0.25f) {
    std::vector<float> samples(512, 0.1f);
    samples[0] = peak;
    return source.feed(unit, samples);
  }
  void runFor(double seconds) { foundation::RunLoop::main().runFor(foundation::seconds(seconds)); }
  // The statuses shown since the last call.
  Texts statuses() {
    Texts out;
    for (const std::string& text : view.displayed) out.push_back(text.substr(text.rfind('|', text.rfind('|') - 1) + 1));
    view.displayed.clear();
    return out;
  }

  test::fakeSource source{coreaudio::makeLinearPCM(48000, 1, 32, true, false)};
  test::recordingView view;
};

TEST_F(displayUpdaterFixture, ARecordingShowsItsTimeAndLevelBlinksWhilePausedAndEndsReady) {
  recorderUnitUIUpdater updater(&view, false, true, "MP3", 44100, 320, 2, 400, nullptr);
  runFor(1);
  EXPECT_TRUE(view.displayed.empty());  // nothing before the first cycle
  // 48 kHz in 512-frame cycles: 0.010667 s each.
  cycle(updater, -0.5f);
  EXPECT_NEAR(updater.elapsedSeconds(), 512.0 / 48000, 1e-9);
  runFor(0.11);  // the next hand-over (ten a second)
  EXPECT_EQ(view.displayed, Texts{"MP3|44.1K|320Kbit|Stereo|Recording|0"});
  EXPECT_EQ(view.gauge, 50);
  view.displayed.clear();
  for (int i = 0; i < 200; ++i) cycle(updater);  // 2.14 s
  runFor(0.4);
  EXPECT_EQ(view.displayed.back(), "MP3|44.1K|320Kbit|Stereo|Recording|2");
  EXPECT_EQ(view.gauge, 25);

  cycle(updater);  // the last cycle before the pause, not handed over yet
  updater.pause(&source);
  EXPECT_EQ(view.gauge, 0);
  statuses();
  runFor(1.6);
  const Texts blinking = statuses();
  ASSERT_EQ(blinking.size(), 4u);
  EXPECT_NE(blinking[0], blinking[1]);
  for (size_t i = 0; i < blinking.size(); ++i) EXPECT_EQ(blinking[i], blinking[i % 2]);
  EXPECT_TRUE((blinking[0] == "Pause|2" && blinking[1] == "|2") || (blinking[0] == "|2" && blinking[1] == "Pause|2"));
  EXPECT_EQ(view.gauge, 0);  // no level of before the pause comes back

  cycle(updater);  // resumed
  runFor(0.4);
  EXPECT_EQ(statuses().back(), "Recording|2");
  updater.stop(&source);
  EXPECT_EQ(view.displayed, Texts{"||||Ready|0"});
  runFor(2);
  EXPECT_EQ(view.displayed.size(), 1u);  // the timers stopped
}

// A running recording costs the user-interface thread only what a person sees: the display is
// given its text when the running time changes (once a second) and the gauge at most ten times a
// second, however often the capture cycles come.
TEST_F(displayUpdaterFixture, ARunningRecordingIsDrawnOnlyAsOftenAsItChanges) {
  recorderUnitUIUpdater updater(&view, false, true, "WAV", 48000, 0, 1, 400, nullptr);
  const int cycles = 10 * 48000 / 512 + 1;  // ten seconds
  for (int i = 0; i < cycles; ++i) {
    cycle(updater, 0.1f + float(i % 50) / 100);  // a level that changes every cycle
    runFor(512.0 / 48000);
  }
  EXPECT_EQ(view.displayed.back(), "WAV|48K|N/A|Mono|Recording|10");
  EXPECT_LE(view.displayed.size(), 11u);
  EXPECT_GE(view.gaugeSets, 90);
  EXPECT_LE(view.gaugeSets, 101);
}

TEST_F(displayUpdaterFixture, AMicrophoneTestBlinksAndAsksToBeStoppedAfterFifteenAndAHalfSecondsUntilItStops) {
  int stops = 0;
  recorderUnitUIUpdater updater(&view, true, false, "WAV", 44100, 128, 2, 1000, [&] { ++stops; });
  cycle(updater);
  runFor(0.11);
  EXPECT_EQ(view.displayed, Texts{"WAV|44.1K|N/A|Stereo|Mic testing|0"});
  while (updater.elapsedSeconds() <= recorderUnitUIUpdater::kMicTestSeconds - 0.02) cycle(updater);
  runFor(0.1);
  EXPECT_EQ(stops, 0);
  cycle(updater);
  cycle(updater);  // the first cycle past 15.5 s
  runFor(0.1);
  EXPECT_EQ(stops, 1);
  // Not stopped yet (the stop failed, or is on its way): every later cycle asks again.
  statuses();
  for (int i = 0; i < 3; ++i) {
    cycle(updater);
    runFor(1);
  }
  EXPECT_EQ(stops, 4);
  // Blinking once a second: each text given differs from the one before (the same one again
  // would draw nothing).
  const Texts blinking = statuses();
  ASSERT_GE(blinking.size(), 2u);
  for (size_t i = 1; i < blinking.size(); ++i) EXPECT_NE(blinking[i - 1], blinking[i]);
  EXPECT_TRUE(blinking[0] == "Mic testing|15" || blinking[1] == "Mic testing|15") << blinking[0];
  updater.stop(&source);
  cycle(updater);  // a cycle already under way when the stop came
  runFor(3);
  EXPECT_EQ(stops, 4);
}

}  // namespace
}  // namespace recorder
