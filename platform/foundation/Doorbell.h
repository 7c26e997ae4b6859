// A wake-up that one thread rings and one other thread waits for: a real-time thread telling a
// worker that there is work. ring() takes no lock, allocates nothing and makes a system call
// only when the waiter is asleep (a futex wake, which never blocks). Under the virtual clock
// (tests) it goes through a Condition instead, so that the waiter rests for the clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"

namespace foundation {

class Doorbell {
 public:
  Doorbell() = default;
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread.
  void ring();
  // The one waiting thread: waits until the bell rang (since the last wait returned) or the
  // deadline passed; true when it rang.
  bool waitUntil(Clock::time_point deadline);

 private:
  enum : uint32_t { kQuiet = 0, kRung = 1, kAsleep = 2 };
  std::atomic<uint32_t> m_state{kQuiet};
  std::mutex m_lock;  // virtual clock only
  Condition m_condition;
};

}  // namespace foundation
