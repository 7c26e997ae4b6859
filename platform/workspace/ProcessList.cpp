#include "platform/workspace/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/foundation/LoginSession.h"
#include "platform/foundation/RegularFile.h"

namespace fs = std::filesystem;

namespace workspace::detail {

namespace {

// The application whose bundle holds `exe` (<apps>/<Name>.app/Contents/MacOS/<program>).
std::optional<std::string> applicationOfExecutable(const fs::path& exe, const fs::path& apps) {
  const fs::path rel = exe.lexically_relative(apps);
  std::vector<fs::path> parts(rel.begin(), rel.end());
  if (parts.size() != 4 || parts[0].extension() != ".app" || parts[1] != "Contents" || parts[2] != "MacOS")
    return std::nullopt;
  return parts[0].stem().string();
}

// Whether the path the kernel gave lies below the folder (it runs a program from under it).
bool liesBelow(std::string_view exe, const std::string& folder) {
  return exe.size() > folder.size() && exe.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || exe[folder.size()] == '/');
}

// Whether the process is one of the kernel's own threads (its flags in /proc/<pid>/stat).
bool isKernelThread(int procFd, const char* pid, size_t digits) {
  constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
  char path[16];
  std::memcpy(path, pid, digits);
  std::memcpy(path + digits, "/stat", sizeof "/stat");
  const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return false;
  text[length] = '\0';
  // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything, the
  // fields after it none of its brackets.
  const char* afterName = std::strrchr(text, ')');
  unsigned long flags = 0;
  return afterName && std::sscanf(afterName + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) == 1 &&
         (flags & kKernelThreadFlag) != 0;
}

// The kernel's own threads, which run no program ever (the kernel refuses them one), make up
// much of the process list. An entry of /proc is known by its inode number: the kernel gives a
// new process a new entry, with a new number, even when it reuses a pid. So a scan passes over
// the kernel threads an earlier one saw without asking about them again, and asks once only
// about a process whose program could not be read (another user's, a zombie).
class KernelThreads {
 public:
  std::mutex lock;  // held through a scan

  // Whether the entry is a kernel thread seen before.
  bool isKnownThread(ino_t entry) {
    const auto known = find(entry);
    if (!known) return false;
    m_seen.push_back({entry, *known});
    return *known;
  }
  // An entry whose program could not be read: looked at once.
  void learn(int procFd, const char* pid, size_t digits, ino_t entry) {
    if (entry <= 1) return;  // no entry made for it (1 is the folder's own number)
    const auto known = find(entry);
    m_seen.push_back({entry, known ? *known : isKernelThread(procFd, pid, digits)});
  }
  // After a scan: the entries it saw are known, and when it read the whole list, only those.
  void endScan(bool wholeList) {
    if (!wholeList) m_seen.insert(m_seen.end(), m_known.begin(), m_known.end());
    std::sort(m_seen.begin(), m_seen.end(), [](const Entry& a, const Entry& b) { return a.ino < b.ino; });
    const auto sameEntry = [](const Entry& a, const Entry& b) { return a.ino == b.ino; };
    m_seen.erase(std::unique(m_seen.begin(), m_seen.end(), sameEntry), m_seen.end());
    m_known.swap(m_seen);
    m_seen.clear();
  }

 private:
  struct Entry {
    ino_t ino;
    bool kernelThread;
  };
  std::optional<bool> find(ino_t entry) const {
    const auto at = std::lower_bound(m_known.begin(), m_known.end(), entry,
                                     [](const Entry& known, ino_t ino) { return known.ino < ino; });
    if (at == m_known.end() || at->ino != entry) return std::nullopt;
    return at->kernelThread;
  }
  std::vector<Entry> m_known;  // by inode number
  std::vector<Entry> m_seen;   // by this scan
};

KernelThreads& kernelThreads() {
  static auto* threads = new KernelThreads;  // never destroyed: used until exit
  return *threads;
}

}  // namespace

// The process list is read whenever an application is looked for, and most processes run
// programs from elsewhere: each costs one readlink of its "exe" next to the list's own
// descriptor, and is told apart by the text the kernel gave, with no strings or paths made for it.
void forEachApplicationProcess(const fs::path& apps, const std::function<bool(std::string name, pid_t pid)>& found) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  const int procFd = ::dirfd(proc);
  const std::string& folder = apps.native();
  KernelThreads& kernel = kernelThreads();
  std::lock_guard scan(kernel.lock);
  bool wholeList = true;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    const size_t digits = std::strspn(name, "0123456789");
    // A process's folder is its pid; longer numbers are no pid.
    if (digits == 0 || name[digits] != '\0' || digits > 10) continue;
    if (kernel.isKnownThread(entry->d_ino)) continue;
    char link[16];
    std::memcpy(link, name, digits);
    std::memcpy(link + digits, "/exe", sizeof "/exe");
    // One readlink per process, into a buffer that holds any path the kernel gives (the library's
    // read_symlink looks at the link with lstat first, a second call per process of the list).
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(procFd, link, target, sizeof target);
    if (length < 0) {  // gone, a zombie, a kernel thread, or not ours to look at
      kernel.learn(procFd, name, digits, entry->d_ino);
      continue;
    }
    fs::path exe;
    if (size_t(length) < sizeof target) {
      const std::string_view text(target, size_t(length));
      if (!liesBelow(text, folder)) continue;
      exe = text;
    } else {
      std::error_code ec;
      exe = fs::read_symlink(fs::path("/proc") / link, ec);
      if (ec || !liesBelow(exe.native(), folder)) continue;
    }
    if (auto app = applicationOfExecutable(exe, apps)) {
      if (found(std::move(*app), static_cast<pid_t>(std::strtol(name, nullptr, 10)))) {
        wholeList = false;
        break;
      }
    }
  }
  kernel.endScan(wholeList);
  ::closedir(proc);
}

bool runsAsThisUser(pid_t pid) {
  struct stat about {};
  const std::string folder = "/proc/" + std::to_string(pid);
  return ::stat(folder.c_str(), &about) == 0 && about.st_uid == ::geteuid();
}

std::optional<std::string> loginSessionOfProcess(pid_t pid) {
  // The kernel shows the environment the program started with, which the programs of the suite
  // keep; a program's own later changes do not show there.
  constexpr size_t kLargestEnvironment = 4 << 20;
  std::string environment;
  const auto read = foundation::readRegularFile("/proc/" + std::to_string(pid) + "/environ", kLargestEnvironment,
                                                environment);
  if (read != foundation::FileRead::Read) return std::nullopt;
  return foundation::loginSessionOf(environment);
}

}  // namespace workspace::detail
