// The playback library called from a plain C program that set nothing up, on a desktop with
// PipeWire: the library chooses PipeWire itself and the file is heard on the sink it names.
#include <gtest/gtest.h>

#include "tests/platform/linux/audio/PipeWireTestSupport.h"

using namespace kavro::test;

namespace {

TEST_F(PipeWireTest, APlainCProgramPlaysAFileToAPipeWireSinkThroughThePlaybackLibrary) {
  TestNode earpiece(kEarpiece);
  device(kEarpiece.uid);
  // One second of 660 Hz at 0.4, as sox makes it (44.1 kHz mono: the library converts).
  const auto file = TestEnvironment::home() / "tone.wav";
  PipeWireDaemon::tool("sox -n -r 44100 -c 1 -b 16 '" + file.string() + "' synth 1 sine 660 vol 0.4");
  ASSERT_TRUE(std::filesystem::exists(file));

  unsetenv("KAVRO_HOST");
  const auto errors = TestEnvironment::home() / "player-stderr.txt";
  ChildProcess player({"/bin/sh", "-c",
                       "exec '" PLAIN_C_PLAYER "' '" + kEarpiece.uid + "' '" + file.string() + "' 120 2> '" +
                           errors.string() + "'"});
  // The player goes on until the sink heard the tone end (a quarter second of the graph after
  // it), however long a busy machine takes to get there.
  size_t looked = 0;
  whileTheGraphRuns(
      [&] {
        if (earpiece.receivedFrames() < looked + 4800) return false;
        looked = earpiece.receivedFrames();
        const auto heard = earpiece.received();
        size_t last = 0;
        for (size_t i = 0; i < heard.size(); i += 2)
          if (std::fabs(heard[i]) >= 0.05) last = i / 2 + 1;
        return last > 0 && heard.size() / 2 >= last + 12000;
      },
      [&] { return earpiece.receivedFrames(); }, 48000 * 10);
  const int status = player.terminate();
  const std::string said = PipeWireDaemon::tool("cat '" + errors.string() + "'");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_EQ(said, "");  // PipeWire was chosen: no word of a fallback

  // What the sink heard: the whole second of the tone, on both channels, at the file's level.
  const auto heard = earpiece.received();
  size_t first = heard.size(), last = 0;
  for (size_t i = 0; i < heard.size(); i += 2) {
    if (std::fabs(heard[i]) < 0.05) continue;
    first = std::min(first, i / 2);
    last = i / 2;
  }
  ASSERT_LT(first, last);
  // Cycles a busy machine made the graph miss within the tone are silence inside it: the
  // tone is what is left without them.
  std::vector<float> tone;
  size_t silent = 0;
  for (size_t i = first; i < last; ++i) {
    silent = heard[2 * i] == 0.0f && heard[2 * i + 1] == 0.0f ? silent + 1 : 0;
    if (silent > kDropoutFrames) continue;
    tone.insert(tone.end(), {heard[2 * i], heard[2 * i + 1]});
    if (silent == kDropoutFrames) tone.resize(tone.size() - 2 * kDropoutFrames);
  }
  // The graph that starts for it may drop up to two periods (21 ms each) at its very start.
  EXPECT_NEAR(double(tone.size() / 2) / 48000, 1.0, 0.045);
  const auto played = soxStat(tone, 2, TestEnvironment::home() / "heard.wav");
  const std::string original = PipeWireDaemon::tool("(sox '" + file.string() + "' -n stat 2>&1)");
  const double originalRms = std::atof(original.c_str() + original.find(':', original.find("RMS     amplitude")) + 1);
  EXPECT_NEAR(played.rms, originalRms, 0.01);
  EXPECT_NEAR(played.frequency, 660, 20);
  EXPECT_NEAR(energyAt(tone, 660, 2, 1), energyAt(tone, 660, 2, 0), 0.01);
}

}  // namespace
