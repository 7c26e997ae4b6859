// The control center and the Skype client simulator as real processes on a session bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Texts = std::vector<std::string>;

// Waits (real time, bounded) until the log holds `count` commands.
Texts waitForCommands(const std::string& path, size_t count) {
  const auto deadline = foundation::Clock::now() + foundation::seconds(20);
  for (;;) {
    Texts commands;
    for (const auto& line : kavro::test::readLines(path)) {
      if (line.rfind("< ", 0) == 0) commands.push_back(line.substr(2));
    }
    if (commands.size() >= count || foundation::Clock::now() > deadline) return commands;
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

  const auto commands = waitForCommands(log, 7);
  ASSERT_GE(commands.size(), 7u);
  EXPECT_EQ(commands[0], "NAME KAVRO Control Center");
  EXPECT_EQ(commands[1].rfind("PROTOCOL ", 0), 0u);
  EXPECT_EQ(Texts(commands.begin() + 2, commands.begin() + 7),
            (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));

  EXPECT_EQ(controlCenter.terminate(), 0) << "the control center did not quit cleanly";
  EXPECT_EQ(simulator.terminate(), 0);
}
