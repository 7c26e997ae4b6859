// The playback library called from a plain C program that set nothing up, on a desktop with
// PipeWire: the library chooses PipeWire itself and the file is heard on the sink it names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The program plays while it lives, until its standard input ends: it is kept until the sink
  // heard the tone end (a busy machine may start its stream late), not for a fixed time.
  const auto errors = TestEnvironment::home() / "player-stderr.txt";
  const auto input = TestEnvironment::home() / "player-stdin";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  ChildProcess player({"/bin/sh", "-c",
                       "exec '" PLAIN_C_PLAYER "' '" + kEarpiece.uid + "' '" + file.string() + "' 30 < '" +
                           input.string() + "' 2> '" + errors.string() + "'"});
  const int keep = open(input.c_str(), O_WRONLY);
  ASSERT_GE(keep, 0);
  eventually([&] {
    // Heard once half a second of quiet follows the tone (the sink keeps 2 channels).
    const auto heard = earpiece.received();
    size_t i = heard.size();
    while (i >= 2 && std::fabs(heard[i - 2]) < 0.05) i -= 2;
    return i > 0 && heard.size() - i >= 2 * 24000;
  }, 25);
  close(keep);
  const int status = player.wait();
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
  // The graph that starts for it may drop up to two periods (21 ms each) at its very start.
  EXPECT_NEAR(double(last - first) / 48000, 1.0, 0.045)
      << "tone from frame " << first << " to " << last << " of " << heard.size() / 2;
  const std::vector<float> tone(heard.begin() + long(2 * first), heard.begin() + long(2 * last));
  const auto played = soxStat(tone, 2, TestEnvironment::home() / "heard.wav");
  const std::string original = PipeWireDaemon::tool("(sox '" + file.string() + "' -n stat 2>&1)");
  const double originalRms = std::atof(original.c_str() + original.find(':', original.find("RMS     amplitude")) + 1);
  EXPECT_NEAR(played.rms, originalRms, 0.01);
  EXPECT_NEAR(played.frequency, 660, 20);
  EXPECT_NEAR(energyAt(tone, 660, 2, 1), energyAt(tone, 660, 2, 0), 0.01);
}

}  // namespace
