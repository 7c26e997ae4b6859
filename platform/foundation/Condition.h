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
  // Wakes the threads waiting now once the clock reaches `when`: a wait without a deadline gets
  // this one, a later deadline is brought forward, and the wait returns as if it had timed out.
  // For a waiter that would only go to sleep again until then, this saves a wake-up. Under the
  // real clock it notifies at once: the waiter looks at the time itself.
  void notifyAllAt(Clock::time_point when);

 private:
  bool waitImpl(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline);
  std::condition_variable m_cv;          // real clock
  detail::Waiter* m_waiters = nullptr;  // virtual clock; guarded by the clock's own lock
};

// A start signal from a thread outside the virtual clock (a plain std::thread that sleeps in
// poll() or in a bus library, never on the process clock) to the participant that started it and
// waits for it. The wait does not count as resting: the other thread's work takes real time that
// virtual time knows nothing of, so virtual time stands still meanwhile instead of running on
// through every other participant's time-outs for as long as the machine takes.
class StartSignal {
 public:
  // Said once by the started thread, after what it tells of (set under its own lock) is in place.
  // The waiter may destroy the signal as soon as its wait returns: the notice goes out under the
  // lock, so that this call is done with the signal by then.
  void started() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_started = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_cv.wait(guard, [this] { return m_started; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;  // real waits on purpose (see above)
  bool m_started = false;
};

}  // namespace foundation
