// The control center and the Skype client simulator as real processes on one session bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace {

using Texts = std::vector<std::string>;

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

Texts readLines(const std::string& path) {
  Texts lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits (real time, bounded) until the log holds `count` commands.
Texts waitForCommands(const std::string& path, size_t count) {
  const auto deadline = foundation::Clock::now() + foundation::seconds(20);
  for (;;) {
    Texts commands;
    for (const auto& line : readLines(path)) {
      if (line.rfind("< ", 0) == 0) commands.push_back(line.substr(2));
    }
    if (commands.size() >= count || foundation::Clock::now() > deadline) return commands;
    foundation::Clock::sleepFor(foundation::seconds(0.05));
  }
}

}  // namespace

TEST(Processes, ControlCenterTalksToTheSimulatorOverTheBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const std::string bin = KAVRO_BIN_DIR;
  const std::string log = (kavro::test::TestEnvironment::home() / "skype.log").string();
  const pid_t simulator = spawn({bin + "/skypesim", "--log", log});
  ASSERT_GT(simulator, 0);
  waitForCommands(log, 0);
  const pid_t controlCenter = spawn({bin + "/kavro-control-center"});
  ASSERT_GT(controlCenter, 0);

  const auto commands = waitForCommands(log, 7);
  ASSERT_GE(commands.size(), 7u);
  EXPECT_EQ(commands[0].rfind("NAME ", 0), 0u);
  EXPECT_EQ(commands[1].rfind("PROTOCOL ", 0), 0u);
  EXPECT_EQ(Texts(commands.begin() + 2, commands.begin() + 7),
            (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));

  int status = 0;
  kill(controlCenter, SIGTERM);
  waitpid(controlCenter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the control center did not quit cleanly";
  kill(simulator, SIGTERM);
  waitpid(simulator, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
