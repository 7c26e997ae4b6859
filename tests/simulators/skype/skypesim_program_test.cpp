// The program skypesim, and the scenario example of its documentation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/RunLoop.h"
#include "simulators/skype/SkypeSimulator.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

using kavro::test::ChildProcess;

namespace {

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(SkypesimProgram, RefusesWrongArgumentsAndScenarios) {
  const auto home = kavro::test::TestEnvironment::home();
  const std::string wrong = (home / "wrong.txt").string();
  kavro::test::writeFile(wrong, "MUTE ON\nMUTE LOUD\n");
  const std::vector<std::vector<std::string>> cases{
      {SKYPESIM_PROGRAM, "--frobnicate"},
      {SKYPESIM_PROGRAM, "--log"},
      {SKYPESIM_PROGRAM, "--scenario", (home / "missing.txt").string()},
      {SKYPESIM_PROGRAM, "--scenario", wrong},
  };
  for (const auto& args : cases) {
    ChildProcess sim(args);
    EXPECT_EQ(exitCode(sim.wait()), 2) << args.back();
  }
}

// An include of an endless file ends the load at its first line (no line of text), and the
// error says so; a SIGTERM while the load waits on a slow include ends the program at once.
TEST(SkypesimProgram, EndlessAndSlowIncludesEndTheLoad) {
  const auto home = kavro::test::TestEnvironment::home();
  const std::string endless = (home / "endless.skype").string();
  kavro::test::writeFile(endless, "MUTE ON\ninclude /dev/zero\n");
  {
    ChildProcess sim({SKYPESIM_PROGRAM, "--scenario", endless});
    EXPECT_EQ(exitCode(sim.wait()), 2);
  }

  const std::string fifo = (home / "slow.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string slow = (home / "slow.skype").string();
  kavro::test::writeFile(slow, "include slow.fifo\n");
  ChildProcess sim({SKYPESIM_PROGRAM, "--scenario", slow});
  // Opening the pipe for writing waits until the program has opened it for reading.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "MUTE", 4), 4);  // a line begun, never ended
  kill(sim.pid(), SIGTERM);
  close(writer);  // were the signal not taken, the load would now end with a wrong line
  const int status = sim.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(SkypesimProgram, ScenarioQuitEndsItCleanly) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto home = kavro::test::TestEnvironment::home();
  const std::string scenario = (home / "quit.txt").string();
  kavro::test::writeFile(scenario, "at 0.2 quit\n");
  ChildProcess sim({SKYPESIM_PROGRAM, "--scenario", scenario});
  EXPECT_EQ(exitCode(sim.wait()), 0);
}

// The example of the documentation whose first line starts with `firstLine`.
std::string documentedExample(const std::string& firstLine) {
  std::ifstream doc(KAVRO_SOURCE_DIR "/docs/skype-scenario.md");
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("```\n" + firstLine);
  if (begin == std::string::npos) return {};
  const size_t end = all.find("```", begin + 3);
  return all.substr(begin + 4, end - begin - 4);
}

TEST(SkypesimScenario, DocumentedExampleRuns) {
  foundation::Clock::useVirtual();
  const std::string example = documentedExample("# Carol");
  ASSERT_FALSE(example.empty());

  skypesim::SkypeSimulator sim;
  bool quit = false;
  sim.setQuitHandler([&quit] { quit = true; });
  ASSERT_EQ(sim.loadScenario(example), std::nullopt);
  EXPECT_EQ(sim.user("bob")->displayName, "Bobby");
  const auto start = foundation::Clock::now();
  ASSERT_TRUE(foundation::RunLoop::current().runUntil([&] { return quit; }, foundation::seconds(60)));
  EXPECT_EQ(foundation::Clock::now() - start, foundation::seconds(20));
  EXPECT_EQ(sim.user("bob")->onlineStatus, "ONLINE");
  EXPECT_EQ(sim.audioIn(), "USB Headset");
  EXPECT_TRUE(sim.isRunning());
}

TEST(SkypesimScenario, DocumentedCallExampleRuns) {
  foundation::Clock::useVirtual();
  const std::string example = documentedExample("# Dave calls");
  ASSERT_FALSE(example.empty());
  skypesim::SkypeSimulator sim;
  ASSERT_EQ(sim.loadScenario(example), std::nullopt);
  auto& loop = foundation::RunLoop::current();
  loop.runFor(foundation::seconds(3));
  ASSERT_TRUE(sim.calls().call(121));
  EXPECT_EQ(sim.calls().call(121)->status, "RINGING");
  sim.calls().setProperty(121, "STATUS", "INPROGRESS");  // the user answers
  loop.runFor(foundation::seconds(40));
  EXPECT_EQ(sim.calls().call(121)->status, "FINISHED");
  EXPECT_EQ(sim.calls().call(121)->duration, 30);
  EXPECT_EQ(sim.calls().call(122)->status, "MISSED");
  EXPECT_FALSE(sim.calls().call(122)->seen);
  EXPECT_EQ(sim.calls().callIds(), (std::vector<int>{122, 121, 120}));
  EXPECT_EQ(sim.profile().balance(), 250);
}

}  // namespace
