#include "platform/workspace/Workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LoginSession.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/workspace/ProcessList.h"

namespace fs = std::filesystem;

namespace workspace {

namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<fs::path> canonicalApplications() {
  std::error_code ec;
  auto root = foundation::Paths::findRoot();
  if (!root) return std::nullopt;
  fs::path apps = fs::weakly_canonical(*root / "Applications", ec);
  return ec ? std::nullopt : std::optional(apps);
}

// Whether the application process `pid` counts in the scope; `session` is this process's login
// session (looked up once per listing).
bool inScope(pid_t pid, Scope scope, const std::string& session) {
  if (!detail::runsAsThisUser(pid)) return false;
  if (scope == Scope::User) return true;
  // A process whose session cannot be told is not taken for one of this session.
  return (detail::loginSessionOfProcess(pid) == session) == (scope == Scope::LoginSession);
}

// Runs in the grandchild between fork and exec: async-signal-safe calls only.
[[noreturn]] void execDetached(const char* path, char* const* argv, int statusFd) {
  setsid();
  // A clean signal state: our threads may block or ignore signals the program needs.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) {
    dup2(devNull, STDIN_FILENO);
    if (devNull > STDIN_FILENO) close(devNull);
  }
  // None of our descriptors (sockets, the bus connection) may leak into the program.
#ifdef SYS_close_range
  syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
  execv(path, argv);
  const int err = errno;
  ssize_t ignored = write(statusFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

Workspace& Workspace::shared() {
  static Workspace* instance = new Workspace;  // never destroyed: used until exit
  return *instance;
}

bool Workspace::launchApplication(const std::string& name, const std::vector<std::string>& arguments, pid_t* pidOut,
                                  std::string* error) {
  if (!isPlainName(name)) {
    setError(error, "not an application name: \"" + name + "\"");
    return false;
  }
  fs::path executable;
  try {
    executable = foundation::Bundle(foundation::Paths::applicationBundle(name)).executablePath();
  } catch (const foundation::PathError& e) {
    setError(error, e.what());
    return false;
  }
  return launchExecutable(executable, arguments, pidOut, error);
}

bool Workspace::launchExecutable(const fs::path& executable, const std::vector<std::string>& arguments, pid_t* pidOut,
                                 std::string* error) {
  if (access(executable.c_str(), X_OK) != 0) {
    setError(error, executable.string() + ": " + std::strerror(errno));
    return false;
  }

  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  const std::string path = executable.string();
  std::vector<std::string> args{path};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The grandchild is the program; the child only forks it and exits, so that the program is
  // adopted by init (nobody waits for it here) and leaves no zombie behind. The pipe brings back
  // the program's pid and, when exec fails, its errno; it closes on a successful exec.
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) {
    setError(error, std::string("pipe: ") + std::strerror(errno));
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    const int err = errno;
    close(status[0]);
    close(status[1]);
    setError(error, std::string("fork: ") + std::strerror(err));
    return false;
  }
  if (child == 0) {
    close(status[0]);
    const pid_t grandchild = fork();
    if (grandchild == 0) execDetached(path.c_str(), argv.data(), status[1]);
    ssize_t ignored = write(status[1], &grandchild, sizeof grandchild);
    (void)ignored;
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(status[1]);
  int childStatus = 0;
  while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
  }
  pid_t pid = -1;
  int execErrno = 0;
  auto readAll = [&](void* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = read(status[0], static_cast<char*>(buf) + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done == size;
  };
  const bool gotPid = readAll(&pid, sizeof pid);
  const bool execFailed = gotPid && readAll(&execErrno, sizeof execErrno);  // blocks until exec or failure
  close(status[0]);
  if (!gotPid || pid <= 0) {
    setError(error, path + ": could not start a process");
    return false;
  }
  if (execFailed) {
    setError(error, path + ": " + std::strerror(execErrno));
    return false;
  }
  {
    std::lock_guard lock(m_lock);
    m_launched.insert(pid);
  }
  if (pidOut) *pidOut = pid;
  return true;
}

std::vector<RunningApplication> Workspace::runningApplications(Scope scope) const {
  std::vector<RunningApplication> running;
  const auto apps = canonicalApplications();
  if (!apps) return running;
  const std::string session = scope != Scope::User ? foundation::loginSession() : std::string();
  detail::forEachApplicationProcess(*apps, [&](std::string name, pid_t pid) {
    if (inScope(pid, scope, session)) running.push_back({std::move(name), pid, false});
    return false;
  });
  std::lock_guard lock(m_lock);
  for (auto& app : running) app.launchedByUs = m_launched.count(app.pid) > 0;
  return running;
}

bool Workspace::isApplicationRunning(const std::string& name, Scope scope) const {
  const auto apps = canonicalApplications();
  if (!apps) return false;
  const std::string session = scope != Scope::User ? foundation::loginSession() : std::string();
  // The first of its processes in the scope answers: the rest of the list is not read.
  bool running = false;
  detail::forEachApplicationProcess(*apps, [&](std::string app, pid_t pid) {
    running = app == name && inScope(pid, scope, session);
    return running;
  });
  return running;
}

bool Workspace::activateApplication(const std::string& name) {
  if (!isApplicationRunning(name)) return false;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(m_lock);
    m_activations.push_back(name);
    handler = m_activationHandler;
  }
  if (handler) handler(name);
  return true;
}

std::vector<std::string> Workspace::activations() const {
  std::lock_guard lock(m_lock);
  return m_activations;
}

void Workspace::setActivationHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(m_lock);
  m_activationHandler = std::move(handler);
}

bool Workspace::isActive() const {
  std::lock_guard lock(m_lock);
  return m_active;
}

void Workspace::setActive(bool active) {
  std::lock_guard lock(m_lock);
  m_active = active;
}

void Workspace::updateSystemActivity() {
  std::function<void()> handler;
  {
    std::lock_guard lock(m_lock);
    ++m_systemActivityReports;
    handler = m_systemActivityHandler;
  }
  if (handler) handler();
}

int Workspace::systemActivityReports() const {
  std::lock_guard lock(m_lock);
  return m_systemActivityReports;
}

void Workspace::setSystemActivityHandler(std::function<void()> handler) {
  std::lock_guard lock(m_lock);
  m_systemActivityHandler = std::move(handler);
}

bool Workspace::terminateApplication(const std::string& name, Scope scope) {
  bool any = false;
  for (const auto& app : runningApplications(scope))
    if (app.name == name && kill(app.pid, SIGTERM) == 0) any = true;
  return any;
}

namespace {

// The mapped path of an absolute original-system path, when it stays under the root even
// after following the symbolic links of its parent folders.
std::optional<fs::path> underRoot(const std::string& storedPath, std::string* error) {
  if (storedPath.empty() || storedPath[0] != '/') {
    setError(error, "not an absolute path: \"" + storedPath + "\"");
    return std::nullopt;
  }
  try {
    const fs::path root = foundation::Paths::root();
    fs::path mapped = foundation::Paths::map(storedPath);
    if (!mapped.has_filename()) mapped = mapped.parent_path();  // "/Applications/kite.2.app/" is the bundle
    std::error_code ec;
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    const fs::path realParent = fs::weakly_canonical(mapped.parent_path(), ec);
    if (ec || !foundation::Paths::isInside(realParent, realRoot)) {
      setError(error, storedPath + ": leaves the root");
      return std::nullopt;
    }
    return realParent / mapped.filename();
  } catch (const foundation::PathError& e) {
    setError(error, e.what());
    return std::nullopt;
  }
}

}  // namespace

bool Workspace::fileExists(const std::string& storedPath) const {
  auto path = underRoot(storedPath, nullptr);
  std::error_code ec;
  return path && fs::exists(fs::symlink_status(*path, ec));
}

std::optional<fs::path> Workspace::pathUnderRoot(const std::string& storedPath, std::string* error) const {
  return underRoot(storedPath, error);
}

bool Workspace::isDeletableFile(const std::string& storedPath, std::string* error) const {
  auto path = underRoot(storedPath, error);
  if (!path) return false;
  struct stat item {}, folder {};
  if (lstat(path->c_str(), &item) != 0 || stat(path->parent_path().c_str(), &folder) != 0) {
    setError(error, storedPath + ": " + std::strerror(errno));
    return false;
  }
  if (access(path->parent_path().c_str(), W_OK | X_OK) != 0) {
    setError(error, storedPath + ": its folder is not writable: " + std::strerror(errno));
    return false;
  }
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) && user != 0 && item.st_uid != user && folder.st_uid != user) {
    setError(error, storedPath + ": belongs to another user");
    return false;
  }
  return true;
}

bool Workspace::openFile(const std::string& storedPath, std::string* error) {
  auto path = underRoot(storedPath, error);
  if (!path) return false;
  std::error_code ec;
  if (!fs::exists(*path, ec)) {
    setError(error, "The file " + storedPath + " does not exist.");
    return false;
  }
  if (!fs::is_directory(*path / "Contents" / "MacOS", ec)) {
    setError(error, storedPath + ": no application can open it");
    return false;
  }
  // Any bundle (an application, an installer package): Contents/MacOS/<CFBundleExecutable>, or
  // the bundle's own name.
  std::string name = path->stem().string();
  if (auto info = foundation::PropertyList::read(*path / "Contents" / "Info.plist"))
    if (const std::string named = (*info)["CFBundleExecutable"].stringValue(); isPlainName(named)) name = named;
  return launchExecutable(*path / "Contents" / "MacOS" / name, {}, nullptr, error);
}

bool Workspace::waitUntilApplicationQuits(const std::string& name, foundation::Clock::duration timeout, Scope scope) {
  using foundation::Clock;
  const auto slice = std::chrono::milliseconds(50);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    std::vector<pid_t> pids;
    for (const auto& app : runningApplications(scope))
      if (app.name == name) pids.push_back(app.pid);
    if (pids.empty()) return true;
    const Clock::time_point sliceStart = Clock::now();
    if (sliceStart >= deadline) return false;
    // The process ends in real time: wait for it in short real slices, and let the clock pass
    // as much (a virtual clock would otherwise never reach the deadline).
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pids.front(), 0));
    bool ended = fd < 0 && errno == ESRCH;
    if (fd >= 0) {
      pollfd exit{fd, POLLIN, 0};
      ended = poll(&exit, 1, int(slice.count())) > 0;
      close(fd);
    }
    if (!ended) Clock::sleepUntil(std::min(deadline, sliceStart + slice));
  }
}

void Workspace::restartComputer() {
  std::function<void()> handler;
  {
    std::lock_guard lock(m_lock);
    ++m_restartRequests;
    handler = m_restartHandler;
  }
  if (handler) handler();
}

int Workspace::restartRequests() const {
  std::lock_guard lock(m_lock);
  return m_restartRequests;
}

void Workspace::setRestartHandler(std::function<void()> handler) {
  std::lock_guard lock(m_lock);
  m_restartHandler = std::move(handler);
}

bool Workspace::removeFile(const std::string& storedPath, std::string* error) {
  auto path = underRoot(storedPath, error);
  if (!path) return false;
  if (!path->has_filename() || path->filename() == "." || path->filename() == "..") {
    setError(error, storedPath + ": refusing to remove the root");
    return false;
  }
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*path, ec))) {
    setError(error, storedPath + ": no such file");
    return false;
  }
  fs::remove_all(*path, ec);  // a symbolic link is removed itself, never what it points to
  if (ec) {
    setError(error, storedPath + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace workspace
