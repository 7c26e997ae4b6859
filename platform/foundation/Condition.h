// A condition variable whose waits go through the process clock, so that a thread waiting
// on it counts as resting for the virtual clock, and its time-outs follow virtual time.
// Use it (with a std::mutex) wherever a thread waits for another; never std::condition_variable.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace foundation {

namespace detail {
struct Waiter;
}

class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  ~Condition() = default;

  // Waits until notified. The lock is released during the wait and held again on return.
  void wait(std::unique_lock<std::mutex>& lock);
  // Waits until notified or the deadline passes; false on time-out.
  bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
  bool waitFor(std::unique_lock<std::mutex>& lock, Clock::duration d) {
    return waitUntil(lock, Clock::now() + d);
  }

  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate pred) {
    while (!pred()) wait(lock);
  }
  // Waits until pred() holds or the deadline passes; returns pred().
  template <class Predicate>
  bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Predicate pred) {
    while (!pred()) {
      if (!waitUntil(lock, deadline)) return pred();
    }
    return true;
  }
  template <class Predicate>
  bool waitFor(std::unique_lock<std::mutex>& lock, Clock::duration d, Predicate pred) {
    return waitUntil(lock, Clock::now() + d, pred);
  }

  void notifyOne();
  void notifyAll();

 private:
  bool waitImpl(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline);
  std::condition_variable m_cv;          // real clock
  detail::Waiter* m_waiters = nullptr;  // virtual clock; guarded by the clock's own lock
};

}  // namespace foundation
