// Helpers for tests that launch the probe program (probe_app.cpp) as an application bundle.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace kavro::test {

// Installs the probe program as the bundle <root>/Applications/<name>.app.
inline void installProbe(const std::string& name) {
  const auto macos = TestEnvironment::home() / "root/Applications" / (name + ".app") / "Contents/MacOS";
  std::filesystem::create_directories(macos);
  std::filesystem::copy_file(PROBE_APP, macos / name);
}

// Waits (at most 20 s) for a process that need not be our child to end.
inline bool waitForExit(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, 20000) == 1;
  close(fd);
  return ended;
}

}  // namespace kavro::test
