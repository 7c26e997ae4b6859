// The control center and the Skype client simulator as real processes on a session bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/display/PrivateDisplay.h"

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

struct Outcome {
  bool exited = false;  // by itself, within the time given
  int exitCode = -1;
  Texts out, err;
};

// Runs a program to its end with its output in files; one that is still running after 10 s (real
// time) is killed and reported as not having exited.
Outcome runToEnd(const std::vector<std::string>& args) {
  const auto home = kavro::test::TestEnvironment::home();
  const std::string out = (home / "run.out").string(), err = (home / "run.err").string();
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Outcome outcome;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return outcome;
  // Waits on the process itself (real time, whatever clock the test process runs on).
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{pidfd, POLLIN, 0};
  if (pidfd < 0 || poll(&ended, 1, 10'000) != 1) kill(pid, SIGKILL);
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return outcome;
  outcome.exited = WIFEXITED(status);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = kavro::test::readLines(out);
  outcome.err = kavro::test::readLines(err);
  return outcome;
}

// The simulated host with the two virtual devices, asked for (KAVRO_HOST) by the programs the
// test starts while it lives.
class SimulatedHost {
 public:
  SimulatedHost() {
    const auto file = kavro::test::TestEnvironment::home() / "host.plist";
    std::string devices;
    for (const auto& [name, uid] : {std::pair{"KAVRO Microphone with tovaCAP", "KAVROVirtualMicrophone"},
                                    std::pair{"KAVRO Speaker with tovaCAP", "KAVROVirtualSpeaker"}})
      devices += std::string("<dict><key>Name</key><string>") + name + "</string><key>UID</key><string>" + uid +
                 "</string><key>InputChannels</key><integer>2</integer><key>OutputChannels</key><integer>2</integer>"
                 "<key>Loopback</key><true/></dict>";
    kavro::test::writeFile(file.string(), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Devices</key><array>" +
                                              devices + "</array></dict></plist>");
    setenv("KAVRO_HOST", file.c_str(), 1);
  }
  ~SimulatedHost() { unsetenv("KAVRO_HOST"); }
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;
};

}  // namespace

// A first try from a terminal: --help answers with one line; without a session bus (the test
// environment hides the surrounding one) the program says so and ends instead of running forever.
TEST(Processes, ControlCenterAnswersHelpAndRefusesToRunWithoutASessionBus) {
  const std::string program = std::string(KAVRO_BIN_DIR) + "/kavro-control-center";
  for (const char* help : {"--help", "-h"}) {
    const Outcome outcome = runToEnd({program, help});
    ASSERT_TRUE(outcome.exited) << help;
    EXPECT_EQ(outcome.exitCode, 0) << help;
    ASSERT_EQ(outcome.out.size(), 1u) << help;
    EXPECT_EQ(outcome.out[0].rfind("usage: kavro-control-center", 0), 0u) << outcome.out[0];
    EXPECT_TRUE(outcome.err.empty()) << help;
  }

  const Outcome noBus = runToEnd({program});
  ASSERT_TRUE(noBus.exited);
  EXPECT_NE(noBus.exitCode, 0);
  ASSERT_FALSE(noBus.err.empty());
  EXPECT_NE(noBus.err.back().find("no session bus"), std::string::npos) << noBus.err.back();
}

TEST(Processes, ControlCenterTalksToTheSimulatorOverTheBus) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
  kavro::test::PrivateSessionBus bus;
  const std::string bin = KAVRO_BIN_DIR;
  const std::string log = (kavro::test::TestEnvironment::home() / "skype.log").string();
  // Both on the simulated host, asked for, with the virtual devices.
  const SimulatedHost host;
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

  // The simulator starts on other devices; the control center puts Skype on the virtual devices. Until Skype's answers to the first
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

// The Skype client stopped (SIGSTOP) while the control center runs: SIGTERM still ends the
// control center at once. Its poll of Skype every two seconds used to wait on the main loop for
// the bus's ten-second time-out per question, and the quit waited behind it for a minute.
TEST(Processes, AStoppedSkypeClientDoesNotHoldUpTheControlCentersQuit) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
  kavro::test::PrivateSessionBus bus;
  const std::string bin = KAVRO_BIN_DIR;
  const std::string log = (kavro::test::TestEnvironment::home() / "stopped-skype.log").string();
  const SimulatedHost host;
  kavro::test::ChildProcess simulator({bin + "/skypesim", "--log", log});
  kavro::test::ChildProcess controlCenter({bin + "/kavro-control-center"});
  // Attached, and the screens' data loaded up to the call history.
  const auto loaded = waitForCommands(log, [](const Texts& c) { return std::count(c.begin(), c.end(), "SEARCH CALLS") > 0; });
  ASSERT_NE(std::find(loaded.begin(), loaded.end(), "SEARCH CALLS"), loaded.end());
  ASSERT_EQ(kill(simulator.pid(), SIGSTOP), 0);
  // Past the next poll, which asks the stopped client (a bounded wait on the real process).
  foundation::Clock::sleepFor(foundation::seconds(2.5));
  kill(controlCenter.pid(), SIGTERM);
  const int status = controlCenter.waitFor(5);  // generous: the quit waits for nothing
  kill(simulator.pid(), SIGCONT);
  ASSERT_NE(status, -1) << "SIGTERM did not end the control center within 5 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(simulator.terminate(), 0);
}

// With a display the program shows its window and the toolkit's loop drives its work; without one
// it works without windows. Either way it attaches to Skype and quits cleanly when asked.
TEST(Processes, ControlCenterWorksWithAndWithoutADisplay) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  for (const bool withDisplay : {false, true}) {
    if (withDisplay && saved.empty()) continue;  // not under xvfb-run
    SCOPED_TRACE(withDisplay ? "with a display" : "without a display");
    if (withDisplay)
      setenv("DISPLAY", saved.c_str(), 1);
    else
      unsetenv("DISPLAY");
    kavro::test::PrivateSessionBus bus;
    const std::string bin = KAVRO_BIN_DIR;
    const std::string log = (kavro::test::TestEnvironment::home() / (withDisplay ? "shown.log" : "hidden.log")).string();
    kavro::test::ChildProcess simulator({bin + "/skypesim", "--log", log});
    kavro::test::ChildProcess controlCenter({bin + "/kavro-control-center"});
    const auto commands = waitForCommands(log, [](const Texts& c) { return c.size() >= 6; });
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(commands[5], "SEARCH FRIENDS");
    const int status = controlCenter.terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(simulator.terminate(), 0);
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// One control center runs in a session. Its window closed with the close box, a second start
// brings it back and ends with 0 (as does one while the window shows); Ctrl+Q typed in the window
// quits the control center.
TEST(Processes, ASecondStartReopensTheControlCenterAndCtrlQQuitsIt) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay())
    GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateSessionBus bus;
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  const std::string program = std::string(KAVRO_BIN_DIR) + "/kavro-control-center", title = "KAVRO Control Center";
  const SimulatedHost host;
  kavro::test::ChildProcess controlCenter({program});
  const unsigned long window = display.waitForWindow(controlCenter.pid(), title);
  ASSERT_NE(window, 0u) << "no window";

  display.clickCloseBox(window);
  ASSERT_NE(display.waitForWindow(controlCenter.pid(), title, false), 0u) << "the close box did not hide the window";
  for (const char* when : {"window closed", "window showing"}) {
    SCOPED_TRACE(when);
    const Outcome second = runToEnd({program});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(display.waitForWindow(controlCenter.pid(), title), window) << "the window did not come back";
  }

  display.typeCtrlQ(window);
  const int status = controlCenter.waitFor(10);
  ASSERT_NE(status, -1) << "Ctrl+Q did not quit the control center";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With no audio system (no simulated host asked for, no PipeWire daemon) the control center runs
// without devices and says so once, in a box beside its window that holds nothing up.
TEST(Processes, WithoutAnAudioSystemTheControlCenterSaysSo) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay())
    GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateSessionBus bus;
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  kavro::test::ChildProcess controlCenter({std::string(KAVRO_BIN_DIR) + "/kavro-control-center"});
  const unsigned long window = display.waitForWindow(controlCenter.pid(), "KAVRO Control Center");
  ASSERT_NE(window, 0u) << "no window";
  EXPECT_NE(display.waitForWindow(controlCenter.pid(), "No audio system"), 0u);
  display.typeCtrlQ(window);
  const int status = controlCenter.waitFor(10);
  ASSERT_NE(status, -1) << "Ctrl+Q did not quit the control center";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
