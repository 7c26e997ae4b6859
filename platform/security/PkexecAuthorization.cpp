#include "platform/security/PkexecAuthorization.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace security {

namespace {

using foundation::Clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return int(std::clamp<int64_t>(left, 0, 60'000));
}

// A tool running in a process of its own: its standard output comes through a pipe.
class ProcessTask : public PrivilegedTask {
 public:
  ProcessTask(pid_t pid, int output) : m_pid(pid), m_output(output) {}
  ~ProcessTask() override {
    if (m_output >= 0) close(m_output);
    // It runs on with privileges we cannot take back; someone must still collect its end.
    if (!m_exitStatus) std::thread([pid = m_pid] { waitpid(pid, nullptr, 0); }).detach();
  }

  std::string readOutput(size_t maxBytes, Clock::duration timeout) override {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string out;
    while (m_output >= 0 && out.size() < maxBytes) {
      pollfd readable{m_output, POLLIN, 0};
      const int ready = poll(&readable, 1, millisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[256];
      const ssize_t n = read(m_output, buffer, std::min(sizeof buffer, maxBytes - out.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(m_output);
        m_output = -1;
        break;
      }
      out.append(buffer, size_t(n));
    }
    return out;
  }

  std::optional<int> waitUntilExit(Clock::duration timeout) override {
    if (m_exitStatus) return m_exitStatus;
    const Clock::time_point deadline = Clock::now() + timeout;
    const int fd = int(syscall(SYS_pidfd_open, m_pid, 0));
    if (fd >= 0) {
      pollfd ended{fd, POLLIN, 0};
      while (poll(&ended, 1, millisecondsUntil(deadline)) < 0 && errno == EINTR) {
      }
      close(fd);
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return std::nullopt;
    m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_exitStatus;
  }

 private:
  pid_t m_pid;
  int m_output;
  std::optional<int> m_exitStatus;
};

// Starts the program with its arguments passed directly; its standard output into a pipe.
std::unique_ptr<ProcessTask> spawn(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed) {
    close(pipeFds[0]);
    return nullptr;
  }
  return std::make_unique<ProcessTask>(pid, pipeFds[0]);
}

}  // namespace

std::vector<std::string> PkexecAuthorization::commandLine(const PrivilegedCommand& command) {
  std::vector<std::string> line{kPkexec};
  const auto equivalent = command.linuxCommand();
  line.insert(line.end(), equivalent.begin(), equivalent.end());
  return line;
}

OSStatus PkexecAuthorization::obtainAdministratorRight(bool interactionAllowed) {
  if (!interactionAllowed) return errAuthorizationInteractionNotAllowed;
  auto check = spawn({kPkexec, "/usr/bin/true"});
  if (!check) return errAuthorizationInternal;
  // The user may take a while to answer polkit's agent.
  const auto status = check->waitUntilExit(std::chrono::minutes(5));
  if (!status) return errAuthorizationCanceled;
  switch (*status) {
    case 0:
      return errAuthorizationSuccess;
    case 126:  // the agent's dialog was dismissed
      return errAuthorizationCanceled;
    case 127:  // not authorized, or no agent to ask
      return errAuthorizationDenied;
    default:
      return errAuthorizationInternal;
  }
}

OSStatus PkexecAuthorization::execute(const PrivilegedCommand& command, std::unique_ptr<PrivilegedTask>* task) {
  if (command.linuxCommand().empty()) {  // nothing needs the right
    auto outcome = command.carryOut({});
    if (task) *task = std::make_unique<FinishedTask>(std::move(outcome.output), outcome.exitStatus);
    return errAuthorizationSuccess;
  }
  auto started = spawn(commandLine(command));
  if (!started) return errAuthorizationToolExecuteFailure;
  if (task) *task = std::move(started);
  return errAuthorizationSuccess;
}

}  // namespace security
