#include "platform/foundation/Doorbell.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace foundation {

namespace {

long futex(std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0);
}

}  // namespace

void Doorbell::ring() {
  if (Clock::isVirtual()) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_state.store(kRung);
    }
    m_condition.notifyAll();
    return;
  }
  if (m_state.exchange(kRung) == kAsleep) futex(m_state, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

bool Doorbell::waitUntil(Clock::time_point deadline) {
  if (Clock::isVirtual()) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_condition.waitUntil(lock, deadline, [&] { return m_state.load() == kRung; });
    return m_state.exchange(kQuiet) == kRung;
  }
  uint32_t expected = kQuiet;
  if (m_state.compare_exchange_strong(expected, kAsleep)) {
    for (;;) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) break;
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timespec timeout{time_t(seconds.count()), long((left - seconds).count())};
      // Returns at once when the bell rang meanwhile (the word is no longer kAsleep).
      const long rc = futex(m_state, FUTEX_WAIT_PRIVATE, kAsleep, &timeout);
      if (m_state.load() != kAsleep) break;
      if (rc != 0 && errno == ETIMEDOUT) break;
    }
  }
  return m_state.exchange(kQuiet) == kRung;
}

}  // namespace foundation
