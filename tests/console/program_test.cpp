// kite2 as a program: it answers --help, says which handsets it attached, attaches to the Skype
// client simulator on a bus of the test's own, and quits cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/SpareTime.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/display/PrivateDisplay.h"

extern char** environ;

namespace {

// kite2 started with its arguments and some variables of its environment changed, its standard
// output on a pipe. SIGTERM is blocked before the program starts, so it waits as pending until the
// program's own quit thread takes it, however early it comes.
class Kite2 {
 public:
  Kite2(std::vector<std::string> args, std::map<std::string, std::string> variables) {
    args.insert(args.begin(), KITE2_LAUNCHER);
    // The window toolkit pulls in fontconfig, which loses a few bytes while it parses its
    // configuration: the sanitizer build's leak checker looks past them in the program.
    const auto suppressions = kavro::test::TestEnvironment::home() / "lsan.supp";
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    variables.emplace("LSAN_OPTIONS", "suppressions=" + suppressions.string());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!variables.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> p;
      for (auto& s : strings) p.push_back(s.data());
      p.push_back(nullptr);
      return p;
    };
    auto argv = pointers(args);
    auto envp = pointers(env);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &previous);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_out = fds[0];
  }
  ~Kite2() {
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }

  // Reads the output until it holds `text` or ends, or nothing more came for 20 s of the
  // machine's spare time; answers all read so far.
  std::string readUntil(const std::string& text) {
    kavro::test::SpareTimeBound quiet(std::chrono::seconds(20));
    while (m_output.find(text) == std::string::npos && !quiet.expired()) {
      pollfd p{m_out, POLLIN, 0};
      const int ready = poll(&p, 1, quiet.pollSliceMs());
      if (ready < 0) break;
      if (ready == 0) continue;
      char buffer[512];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) break;
      m_output.append(buffer, size_t(n));
      quiet.restart();
    }
    return m_output;
  }
  // The wait status once the program ended (after SIGTERM when asked; one that ended already is
  // not disturbed by it). One still running after `bound` of the machine's spare time (see
  // SpareTime.h: a loaded machine stretches it) is killed: ended by SIGKILL.
  int wait(bool terminate, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    if (terminate) kill(m_pid, SIGTERM);
    const int pidfd = int(syscall(SYS_pidfd_open, m_pid, 0));
    kavro::test::SpareTimeBound limit(bound);
    bool ended = false;
    while (pidfd >= 0 && !ended && !limit.expired()) {
      pollfd p{pidfd, POLLIN, 0};
      ended = poll(&p, 1, limit.pollSliceMs()) == 1;
    }
    if (!ended) kill(m_pid, SIGKILL);
    if (pidfd >= 0) close(pidfd);
    int status = -1;
    waitpid(m_pid, &status, 0);
    m_reaped = true;
    return status;
  }
  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  bool m_reaped = false;
  std::string m_output;
};

std::string hostWithHandset() {
  const auto path = kavro::test::TestEnvironment::home() / "host.plist";
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Handsets</key><array>
<dict><key>Model</key><string>kite.2</string><key>LocationID</key><integer>438304768</integer></dict>
</array></dict></plist>
)";
  return path.string();
}

// The virtual devices, a built-in output and the older display handset.
std::filesystem::path hostWithVirtualDevicesAndHandset() {
  const auto host = kavro::test::TestEnvironment::home() / "host-devices.plist";
  std::ofstream(host) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Devices</key><array>
<dict><key>Name</key><string>KAVRO Microphone with tovaCAP</string><key>UID</key><string>KAVROVirtualMicrophone</string>
  <key>InputChannels</key><integer>2</integer><key>OutputChannels</key><integer>2</integer><key>Loopback</key><true/></dict>
<dict><key>Name</key><string>KAVRO Speaker with tovaCAP</string><key>UID</key><string>KAVROVirtualSpeaker</string>
  <key>InputChannels</key><integer>2</integer><key>OutputChannels</key><integer>2</integer><key>Loopback</key><true/></dict>
<dict><key>Name</key><string>Built-in Output</string><key>UID</key><string>BuiltInOutput</string>
  <key>OutputChannels</key><integer>2</integer></dict>
</array>
<key>Handsets</key><array>
<dict><key>Model</key><string>kite.2</string><key>LocationID</key><integer>438304768</integer></dict>
</array></dict></plist>
)";
  return host;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

using Texts = std::vector<std::string>;

// The commands ("< " lines) in the simulator's log once they satisfy `enough`, or those there are
// once the log has not changed for 20 s of the machine's spare time (see SpareTime.h); woken by
// changes in the log's folder.
Texts waitForCommands(const std::filesystem::path& log, const std::function<bool(const Texts&)>& enough) {
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, log.parent_path().c_str(), IN_MODIFY | IN_CREATE);
  kavro::test::SpareTimeBound quiet(std::chrono::seconds(20));
  Texts commands;
  for (;;) {
    const size_t before = commands.size();
    commands.clear();
    for (const auto& line : kavro::test::readLines(log.string())) {
      if (line.starts_with("< ")) commands.push_back(line.substr(2));
    }
    if (commands.size() != before) quiet.restart();
    if (enough(commands) || quiet.expired()) break;
    pollfd changed{watch, POLLIN, 0};
    if (poll(&changed, 1, quiet.pollSliceMs()) == 1) {
      char events[4096];
      [[maybe_unused]] const ssize_t n = read(watch, events, sizeof events);
    }
  }
  close(watch);
  return commands;
}

}  // namespace

TEST(Kite2Program, QuitsCleanlyOnSigterm) {
  Kite2 kite2({}, {});
  ASSERT_TRUE(kite2.started());
  const int status = kite2.wait(true);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Kite2Program, HelpIsOneUsageLine) {
  Kite2 kite2({"--help"}, {});
  ASSERT_TRUE(kite2.started());
  const std::string output = kite2.readUntil("\n\n");  // up to the end of the output
  EXPECT_TRUE(exitedWith(kite2.wait(true), 0));
  EXPECT_EQ(output.rfind("usage: kite2", 0), 0u) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// What it found, said on its standard output; the vendor setting is read when it runs.
TEST(Kite2Program, SaysWhichHandsetItAttachedOrThatThereIsNone) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    std::string says;
  };
  const std::string attached = "kite.2: handset attached: kite.2 USB Phone at location 0x1A200000\n";
  for (const Case& c : {Case{"no handset", {{"KAVRO_HOST", ""}}, "kite.2: no handset attached\n"},
                        Case{"a handset", {{"KAVRO_HOST", hostWithHandset()}}, attached},
                        Case{"a handset of another vendor id",
                             {{"KAVRO_HOST", hostWithHandset()}, {"KAVRO_USB_VENDOR_ID", "0x1234"}},
                             attached}}) {
    Kite2 kite2({}, c.variables);
    ASSERT_TRUE(kite2.started()) << c.name;
    EXPECT_EQ(kite2.readUntil(c.says).substr(0, c.says.size()), c.says) << c.name;
    EXPECT_TRUE(exitedWith(kite2.wait(true), 0)) << c.name;
  }
}

// On a bus of its own with the Skype client simulator: kite.2 attaches under its own name, asks
// for protocol 2 first, puts Skype's sound on the virtual devices, asks for the user, and its list
// workers' searches reach the client. On SIGTERM it gives Skype the handset's own devices back
// (straight, not queued: the last it sends) and ends with nothing left running.
TEST(Kite2Program, AttachesToSkypeAsAProtocolTwoClientAndQuitsInOrder) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto home = kavro::test::TestEnvironment::home();
  const auto log = home / "skype" / "skypesim.log";
  std::filesystem::create_directories(log.parent_path());
  kavro::test::ChildProcess simulator({SKYPESIM_PROGRAM, "--log", log.string()});
  const auto host = hostWithVirtualDevicesAndHandset();
  Kite2 kite2({}, {{"KAVRO_HOST", host.string()}});
  ASSERT_TRUE(kite2.started());

  const std::multiset<std::string> searches{"SEARCH CALLS", "SEARCH FRIENDS", "SEARCH GROUPS CUSTOM",
                                            "SEARCH MISSEDCALLS", "SEARCH VOICEMAILS"};
  auto searched = [&](const Texts& commands) {
    std::multiset<std::string> seen;
    for (const auto& c : commands)
      if (c.starts_with("SEARCH ")) seen.insert(c);
    return seen;
  };
  const Texts first{"NAME kite.2",          "PROTOCOL 2",          "SET AUDIO_IN KAVROVirtualMicrophone",
                    "SET AUDIO_OUT KAVROVirtualSpeaker", "GET PROFILE FULLNAME", "GET CURRENTUSERHANDLE"};
  Texts loaded = waitForCommands(log, [&](const Texts& c) { return searched(c) == searches; });
  // The attach is asked again each second until the client's answer is in (a loaded machine may
  // take longer): the repeats come first, and the rest follows once.
  const auto repeats = std::find_if(loaded.begin(), loaded.end(), [](const std::string& c) { return c != "NAME kite.2"; });
  ASSERT_NE(repeats, loaded.begin()) << "the attach comes first";
  loaded.erase(loaded.begin(), repeats - 1);
  ASSERT_GT(loaded.size(), first.size());
  EXPECT_EQ(Texts(loaded.begin(), loaded.begin() + first.size()), first);
  EXPECT_TRUE(loaded[first.size()].starts_with("SEARCH ")) << "the searches follow: " << loaded[first.size()];
  EXPECT_EQ(searched(loaded), searches);
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "PROTOCOL 2"), 1);

  const int status = kite2.wait(true);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(kite2.readUntil("handset removed").find("kite.2: handset removed: kite.2 USB Phone"), std::string::npos);
  const std::string handset = displayhandset::DisplayHandset::audioDeviceUID("kite.2 USB Phone", 0x1A200000);
  const Texts all = waitForCommands(log, [](const Texts&) { return true; });
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(Texts(all.end() - 2, all.end()), (Texts{"SET AUDIO_OUT " + handset, "SET AUDIO_IN " + handset}));
  EXPECT_EQ(searched(all), searches) << "no list was asked for again";
  EXPECT_EQ(simulator.terminate(), 0);
}

// With the Skype client stopped (SIGSTOP) after the attach, nothing of kite.2 waits for it: the
// quit that SIGTERM starts ends the program at once (it gave up after 20 s when each of its last
// two commands waited for a reply), and it still hands Skype the handset's devices.
TEST(Kite2Program, AStoppedSkypeClientDoesNotHoldUpTheQuit) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  const auto log = kavro::test::TestEnvironment::home() / "skype-stopped" / "skypesim.log";
  std::filesystem::create_directories(log.parent_path());
  kavro::test::ChildProcess simulator({SKYPESIM_PROGRAM, "--log", log.string()});
  Kite2 kite2({}, {{"KAVRO_HOST", hostWithVirtualDevicesAndHandset().string()}});
  ASSERT_TRUE(kite2.started());
  const Texts attached = waitForCommands(log, [](const Texts& c) {
    return std::count_if(c.begin(), c.end(), [](const std::string& t) { return t.starts_with("SEARCH "); }) == 5;
  });
  ASSERT_NE(std::find(attached.begin(), attached.end(), "PROTOCOL 2"), attached.end());
  ASSERT_EQ(kill(simulator.pid(), SIGSTOP), 0);
  const int status = kite2.wait(true, std::chrono::seconds(5));  // generous: the quit waits for nothing
  kill(simulator.pid(), SIGCONT);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(kite2.readUntil("handset removed").find("kite.2: handset removed"), std::string::npos);
  EXPECT_EQ(simulator.terminate(), 0);
}

// One kite.2 runs in a session. Its window closed with the close box, a second start brings it
// back and ends with 0; Ctrl+Q typed in the window quits kite.2 in its order: the handset is let
// go and Skype gets the handset's own devices back.
TEST(Kite2Program, ASecondStartReopensTheWindowAndCtrlQQuitsInOrder) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay()) GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  const auto log = kavro::test::TestEnvironment::home() / "reopen" / "skypesim.log";
  std::filesystem::create_directories(log.parent_path());
  kavro::test::ChildProcess simulator({SKYPESIM_PROGRAM, "--log", log.string()});
  const std::string host = hostWithVirtualDevicesAndHandset().string();
  Kite2 kite2({}, {{"KAVRO_HOST", host}});
  ASSERT_TRUE(kite2.started());
  EXPECT_NE(kite2.readUntil("handset attached").find("kite.2: handset attached"), std::string::npos);
  const unsigned long window = display.waitForWindow(kite2.pid(), "kite.2");
  ASSERT_NE(window, 0u) << "no window";
  ASSERT_FALSE(waitForCommands(log, [](const Texts& c) { return c.size() >= 4; }).empty());

  display.clickCloseBox(window);
  ASSERT_NE(display.waitForWindow(kite2.pid(), "kite.2", false), 0u) << "the close box did not hide the window";
  Kite2 second({}, {{"KAVRO_HOST", host}});
  EXPECT_TRUE(exitedWith(second.wait(false), 0));
  EXPECT_EQ(second.readUntil("kite.2:"), "") << "the second start touched no handset";
  EXPECT_EQ(display.waitForWindow(kite2.pid(), "kite.2"), window) << "the window did not come back";

  display.typeCtrlQ(window);
  const int status = kite2.wait(false);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(kite2.readUntil("handset removed").find("kite.2: handset removed: kite.2 USB Phone"), std::string::npos);
  const std::string handset = displayhandset::DisplayHandset::audioDeviceUID("kite.2 USB Phone", 0x1A200000);
  const Texts all = waitForCommands(log, [](const Texts&) { return true; });
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(Texts(all.end() - 2, all.end()), (Texts{"SET AUDIO_OUT " + handset, "SET AUDIO_IN " + handset}));
  EXPECT_EQ(simulator.terminate(), 0);
}

// With no audio system (no simulated host asked for, no PipeWire daemon) kite.2 runs without
// devices and says so once, in a box beside its window that holds nothing up; Ctrl+Q still quits.
TEST(Kite2Program, WithoutAnAudioSystemKite2SaysSo) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay()) GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  unsetenv("KAVRO_HOST");
  Kite2 kite2({}, {});
  ASSERT_TRUE(kite2.started());
  const unsigned long window = display.waitForWindow(kite2.pid(), "kite.2");
  ASSERT_NE(window, 0u) << "no window";
  EXPECT_NE(display.waitForWindow(kite2.pid(), "No audio system"), 0u);
  display.typeCtrlQ(window);
  const int status = kite2.wait(false);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
