// A file size limit for this process (as a full disk would stop a recording), lifted again when
// the guard goes, so that later tests of the process write freely.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace recorder::test {

class fileSizeLimit {
 public:
  explicit fileSizeLimit(uint64_t bytes) {
    m_signal = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    getrlimit(RLIMIT_FSIZE, &m_before);
    const rlimit limit{bytes, m_before.rlim_max};
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~fileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signal);
  }
  fileSizeLimit(const fileSizeLimit&) = delete;
  fileSizeLimit& operator=(const fileSizeLimit&) = delete;
  bool set() const { return m_set; }

 private:
  rlimit m_before{};
  void (*m_signal)(int) = SIG_DFL;
  bool m_set = false;
};

}  // namespace recorder::test
