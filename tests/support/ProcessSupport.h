// Helpers of tests that cross processes: a child process started with its arguments passed
// directly (never through a shell), and a session bus of the test's own.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kavro::test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~ChildProcess() {
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // Sends SIGTERM and returns the wait status.
  int terminate() {
    kill(m_pid, SIGTERM);
    return wait();
  }
  int wait() {
    int status = -1;
    waitpid(m_pid, &status, 0);
    m_reaped = true;
    return status;
  }

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
};

inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Whether the tests run where D-Bus is (the test environment hides the surrounding bus itself).
inline bool hasSessionBus() { return std::getenv("KAVRO_TEST_SESSION_BUS") != nullptr; }

// A dbus-daemon of the test's own, made the session bus of this process and its children.
// ctest runs many test processes at once under one session bus; a test that owns a well-known
// name (com.Skype.API) or listens to every broadcast needs a bus of its own. Create it before
// anything in the process connects to the bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
    std::vector<const char*> argv{"/usr/bin/dbus-daemon", "--session", "--nofork", printAddress.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string address;
    char c = 0;
    while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    m_address = address;
    m_running = true;
  }
  ~PrivateSessionBus() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool running() const { return m_running; }
  const std::string& address() const { return m_address; }

 private:
  pid_t m_pid = -1;
  bool m_running = false;
  std::string m_address;
};

}  // namespace kavro::test
