// kite2 as a program: it answers --help, says which handsets it attached, and quits cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestEnvironment.h"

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

  // Reads the output until it holds `text` or ends (at most 20 s); answers all read so far.
  std::string readUntil(const std::string& text) {
    while (m_output.find(text) == std::string::npos) {
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char buffer[512];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) break;
      m_output.append(buffer, size_t(n));
    }
    return m_output;
  }
  // The wait status once the program ended (after SIGTERM when asked; one that ended already is
  // not disturbed by it).
  int wait(bool terminate) {
    if (terminate) kill(m_pid, SIGTERM);
    int status = -1;
    waitpid(m_pid, &status, 0);
    m_reaped = true;
    return status;
  }
  bool started() const { return m_pid > 0; }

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

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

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
