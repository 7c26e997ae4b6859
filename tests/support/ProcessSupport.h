// Helpers of tests that cross processes: a child process started with its arguments passed
// directly (never through a shell), and a session bus of the test's own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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
  // Waits (real time) at most `seconds` for the process to end by itself: its wait status, or
  // -1 when it still runs.
  int waitFor(double seconds) {
    const int fd = int(syscall(SYS_pidfd_open, m_pid, 0));
    if (fd < 0) return -1;
    pollfd ended{fd, POLLIN, 0};
    const int ready = poll(&ended, 1, int(seconds * 1000));
    close(fd);
    return ready == 1 ? wait() : -1;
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

// Starts the program at `exe` as this user's other login session would: with a session name and
// a session bus of its own (`bus`; by default one that is never reached), otherwise the
// environment of this process. Waits (at most 20 s) until the process runs that program; its pid,
// or -1. The caller ends and reaps it.
inline pid_t startInAnotherLoginSession(const std::string& exe, const std::string& session, std::string bus = {}) {
  if (bus.empty()) bus = "unix:path=/nonexistent/" + std::to_string(getpid()) + "-other-session";
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("KAVRO_SESSION=") && !text.starts_with("DBUS_SESSION_BUS_ADDRESS="))
      variables.emplace_back(text);
  }
  variables.push_back("KAVRO_SESSION=" + session);
  variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::weakly_canonical(exe, ec);
  for (int i = 0; i < 2000; ++i) {
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program) break;
    usleep(10000);
  }
  return pid;
}

// Whether the tests run where D-Bus is (the test environment hides the surrounding bus itself).
inline bool hasSessionBus() { return std::getenv("KAVRO_TEST_SESSION_BUS") != nullptr; }

// Starts a server that writes one line (its address) to a descriptor it is told of ("{fd}" in an
// argument stands for its number) once it accepts clients, and waits for that line; empty when
// the server never wrote it. `quiet`: its standard error goes nowhere.
inline std::string startServer(const std::vector<std::string>& args, pid_t& pid, bool quiet = false) {
  pid = -1;
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> words = args;
  for (std::string& word : words) {
    if (const size_t at = word.find("{fd}"); at != std::string::npos) word.replace(at, 4, std::to_string(fds[1]));
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c = 0;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

// A dbus-daemon of the test's own, made the session bus of this process and its children.
// ctest runs many test processes at once under one session bus; a test that owns a well-known
// name (com.Skype.API) or listens to every broadcast needs a bus of its own. Create it before
// anything in the process connects to the bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const std::string address = startServer({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, m_pid);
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
