// The control center and the Skype client simulator as real processes on a session bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Texts = std::vector<std::string>;

// Waits (real time, bounded) until the commands in the log satisfy `enough`.
Texts waitForCommands(const std::string& path, const std::function<bool(const Texts&)>& enough) {
  const auto deadline = foundation::Clock::now() + foundation::seconds(20);
  for (;;) {
    Texts commands;
    for (const auto& line : kavro::test::readLines(path)) {
      if (line.rfind("< ", 0) == 0) commands.push_back(line.substr(2));
    }
    if (enough(commands) || foundation::Clock::now() > deadline) return commands;
    foundation::Clock::sleepFor(foundation::seconds(0.05));
  }
}

}  // namespace

TEST(Processes, ControlCenterTalksToTheSimulatorOverTheBus) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
  kavro::test::PrivateSessionBus bus;
  const std::string bin = KAVRO_BIN_DIR;
  const std::string log = (kavro::test::TestEnvironment::home() / "skype.log").string();
  kavro::test::ChildProcess simulator({bin + "/skypesim", "--log", log});
  kavro::test::ChildProcess controlCenter({bin + "/kavro-control-center"});

  const auto commands = waitForCommands(log, [](const Texts& c) { return c.size() >= 6; });
  ASSERT_GE(commands.size(), 6u);
  EXPECT_EQ(commands[0], "NAME KAVRO Control Center");
  EXPECT_EQ(Texts(commands.begin() + 1, commands.begin() + 6),
            (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));
  // The only protocol asked for is the control center's own, once its data loads.
  const auto loaded = waitForCommands(log, [](const Texts& c) { return std::count(c.begin(), c.end(), "PROTOCOL 5") > 0; });
  EXPECT_EQ(std::count_if(loaded.begin(), loaded.end(), [](const std::string& c) { return c.rfind("PROTOCOL", 0) == 0; }), 1);
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "PROTOCOL 5"), 1);

  // The simulator starts on its built-in devices; the control center (on the simulated host with
  // its virtual devices) puts Skype on the virtual devices. Until Skype's answers to the first
  // queries are in, each answer still finds the other direction on its old device, so a SET may
  // repeat; once Skype reports the virtual devices, the polls that follow set nothing.
  // Past the first poll: the second "GET AUDIO_IN".
  const auto all = waitForCommands(log, [](const Texts& c) { return std::count(c.begin(), c.end(), "GET AUDIO_IN") >= 2; });
  Texts sets;
  size_t firstPoll = 0, lastSet = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind("SET AUDIO_", 0) == 0) {
      sets.push_back(all[i]);
      lastSet = i;
    }
    if (i > 5 && all[i] == "GET AUDIO_IN" && !firstPoll) firstPoll = i;
  }
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), "SET AUDIO_IN KAVROVirtualMicrophone");
  EXPECT_NE(std::find(sets.begin(), sets.end(), "SET AUDIO_OUT KAVROVirtualSpeaker"), sets.end());
  for (const auto& set : sets) {
    EXPECT_TRUE(set == "SET AUDIO_IN KAVROVirtualMicrophone" || set == "SET AUDIO_OUT KAVROVirtualSpeaker") << set;
  }
  EXPECT_GT(firstPoll, 0u);
  EXPECT_LT(lastSet, firstPoll) << "a poll that found Skype on the virtual devices set them again";

  EXPECT_EQ(controlCenter.terminate(), 0) << "the control center did not quit cleanly";
  EXPECT_EQ(simulator.terminate(), 0);
}
