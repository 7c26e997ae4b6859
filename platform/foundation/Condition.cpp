#include "platform/foundation/Condition.h"

#include "platform/foundation/ClockState.h"

namespace foundation {

using detail::clockState;
using detail::Waiter;

void Condition::wait(std::unique_lock<std::mutex>& lock) { waitImpl(lock, nullptr); }

bool Condition::waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
  return waitImpl(lock, &deadline);
}

bool Condition::waitImpl(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline) {
  auto& s = clockState();
  if (!s.isVirtual.load(std::memory_order_acquire)) {
    auto& cv = m_cv;
    if (!deadline) {
      cv.wait(lock);
      return true;
    }
    const auto steadyDeadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline->time_since_epoch()));
    return cv.wait_until(lock, steadyDeadline) == std::cv_status::no_timeout;
  }

  Waiter w;
  w.participant = detail::isParticipant();
  w.epoch = detail::t_participantEpoch;
  std::unique_lock<std::mutex> g(s.mutex);
  if (deadline) {
    if (*deadline <= Clock::now()) return false;
    w.hasDeadline = true;
    w.deadline = *deadline;
    s.addTimed(&w);
  }
  // Link into this condition's waiting list while the caller's lock is still held, so that a
  // notifier that changes state under that lock cannot miss us.
  w.list = &m_waiters;
  w.next = m_waiters;
  if (m_waiters) m_waiters->prev = &w;
  m_waiters = &w;
  if (w.participant) {
    --s.active;
    s.advanceIfIdle();
  }
  // Whoever the step woke is signalled only now, with both locks released, and this thread
  // sleeps without holding either: the waker takes it off the lists.
  g.unlock();
  lock.unlock();
  detail::signalWoken();
  detail::sleepUntilWoken(w);
  lock.lock();
  return !w.timedOut;
}

void Condition::notifyOne() {
  auto& s = clockState();
  if (!s.isVirtual.load(std::memory_order_acquire)) {
    m_cv.notify_one();
    return;
  }
  {
    std::lock_guard<std::mutex> g(s.mutex);
    // The oldest waiter is at the end of the list.
    Waiter* last = m_waiters;
    while (last && last->next) last = last->next;
    if (last) s.wake(last, false);
  }
  detail::signalWoken();
}

void Condition::notifyAll() {
  auto& s = clockState();
  if (!s.isVirtual.load(std::memory_order_acquire)) {
    m_cv.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> g(s.mutex);
    while (m_waiters) s.wake(m_waiters, false);
  }
  detail::signalWoken();
}

void Condition::notifyAllAt(Clock::time_point when) {
  auto& s = clockState();
  if (!s.isVirtual.load(std::memory_order_acquire)) {
    m_cv.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> g(s.mutex);
    if (when <= Clock::now()) {
      while (m_waiters) s.wake(m_waiters, false);
    } else {
      for (Waiter* w = m_waiters; w; w = w->next) {
        if (!w->hasDeadline) {
          w->hasDeadline = true;
          w->deadline = when;
          s.addTimed(w);
        } else if (when < w->deadline) {
          w->deadline = when;
        }
      }
      // A caller outside the clock's participants may be the only one awake.
      s.advanceIfIdle();
    }
  }
  detail::signalWoken();
}

}  // namespace foundation
