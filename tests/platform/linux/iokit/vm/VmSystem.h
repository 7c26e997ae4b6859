// The little this program needs of a system when it is the first process of a virtual machine:
// the kernel's file systems, the kernel modules the initramfs lists, the kernel's device events,
// and switching the machine off.
#pragma once

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/foundation/Clock.h"

namespace kavro::vmtest {

// Mounts /proc, /sys, /dev (devtmpfs) and /run, and makes /tmp; the reason of the first failure,
// or empty.
inline std::string mountKernelFileSystems() {
  struct Mount {
    const char* type;
    const char* target;
  };
  for (const Mount& m : {Mount{"proc", "/proc"}, Mount{"sysfs", "/sys"}, Mount{"devtmpfs", "/dev"},
                         Mount{"tmpfs", "/run"}}) {
    ::mkdir(m.target, 0755);
    if (::mount(m.type, m.target, m.type, 0, nullptr) != 0 && errno != EBUSY)
      return std::string(m.target) + ": " + std::strerror(errno);
  }
  // /tmp stays on the initramfs, which is writable: a file system mounted there would hide the
  // build folder's libraries when the build lives under /tmp.
  if (::mkdir("/tmp", 01777) != 0 && errno != EEXIST) return std::string("/tmp: ") + std::strerror(errno);
  return {};
}

// Loads each module the file lists (one path a line, dependencies first); the reason of the
// first failure, or empty. A module the kernel has already is no failure.
inline std::string loadModules(const std::string& list, std::string& loaded) {
  std::ifstream in(list);
  if (!in) return list + ": cannot be read";
  for (std::string path; std::getline(in, path);) {
    if (path.empty()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    const long status = ::syscall(SYS_finit_module, fd, "", 0);
    const int error = errno;
    ::close(fd);
    if (status != 0 && error != EEXIST) return path + ": " + std::strerror(error);
    const std::string name = path.substr(path.rfind('/') + 1);
    loaded += (loaded.empty() ? "" : ", ") + name.substr(0, name.find('.'));
  }
  return {};
}

inline void powerOff() {
  ::sync();
  ::reboot(RB_POWER_OFF);
}

// The kernel's own device events ("add", "remove" of a device), as udev would hear them.
class KernelEvents {
 public:
  using Event = std::map<std::string, std::string>;  // ACTION, SUBSYSTEM, DEVNAME, ...

  KernelEvents() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT)) {
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's events
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~KernelEvents() {
    if (m_fd >= 0) ::close(m_fd);
  }
  KernelEvents(const KernelEvents&) = delete;
  KernelEvents& operator=(const KernelEvents&) = delete;

  // Waits at most `limit` for an event that `wanted` takes; the event, or an empty one.
  Event waitFor(const std::function<bool(const Event&)>& wanted, foundation::Clock::duration limit) {
    const auto deadline = foundation::Clock::now() + limit;
    char buffer[8192];
    while (m_fd >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - foundation::Clock::now());
      pollfd in{m_fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&in, 1, int(left.count())) <= 0) break;
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer - 1, 0);
      if (n <= 0) continue;
      buffer[n] = 0;
      Event event;
      // "action@devpath" then KEY=value strings, each ended by a zero byte.
      for (ssize_t at = ssize_t(std::strlen(buffer)) + 1; at < n; at += ssize_t(std::strlen(buffer + at)) + 1) {
        const std::string field(buffer + at);
        const auto eq = field.find('=');
        if (eq != std::string::npos) event[field.substr(0, eq)] = field.substr(eq + 1);
      }
      if (wanted(event)) return event;
    }
    return {};
  }

 private:
  int m_fd;
};

}  // namespace kavro::vmtest
