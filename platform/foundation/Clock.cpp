#include "platform/foundation/Clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "platform/foundation/ClockState.h"
#include "platform/foundation/Condition.h"

namespace foundation {

namespace detail {

ClockState& clockState() {
  static ClockState* state = new ClockState();  // never destroyed: threads may outlive statics
  return *state;
}

thread_local uint64_t t_participantEpoch = 0;

namespace {

// The signal words of the waiters this thread woke and has yet to signal. Plain storage, so that
// a thread can still use it while it ends.
constexpr int kPendingSignals = 16;
thread_local std::atomic<uint32_t>* t_pendingSignals[kPendingSignals];
thread_local int t_pendingCount = 0;

void futexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void ClockState::wake(Waiter* w, bool timedOut) {
  if (w->woken) return;
  w->woken = true;
  w->timedOut = timedOut;
  unlinkFromCondition(w);
  if (w->hasDeadline) removeTimed(w);
  if (w->participant && w->epoch == epoch.load()) ++active;
  // The last touch of the waiter: once the word is set, its thread may return and the waiter go.
  // Waking the word's address after that is harmless (futex waits recheck their word), which
  // is what lets the system call wait until the lock is released.
  w->signal.store(1, std::memory_order_release);
  if (t_pendingCount < kPendingSignals) t_pendingSignals[t_pendingCount++] = &w->signal;
  else futexWake(&w->signal);
}

void signalWoken() {
  const int count = t_pendingCount;
  t_pendingCount = 0;
  for (int i = 0; i < count; ++i) futexWake(t_pendingSignals[i]);
}

void sleepUntilWoken(Waiter& w) {
  while (w.signal.load(std::memory_order_acquire) == 0) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&w.signal), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
  }
}

void ClockState::unlinkFromCondition(Waiter* w) {
  if (!w->list) return;
  if (w->prev) w->prev->next = w->next;
  else *w->list = w->next;
  if (w->next) w->next->prev = w->prev;
  w->prev = w->next = nullptr;
  w->list = nullptr;
}

void ClockState::addTimed(Waiter* w) {
  w->timedPrev = nullptr;
  w->timedNext = timed;
  if (timed) timed->timedPrev = w;
  timed = w;
}

void ClockState::removeTimed(Waiter* w) {
  if (w->timedPrev) w->timedPrev->timedNext = w->timedNext;
  else if (timed == w) timed = w->timedNext;
  if (w->timedNext) w->timedNext->timedPrev = w->timedPrev;
  w->timedPrev = w->timedNext = nullptr;
}

void ClockState::advanceIfIdle() {
  while (active == 0) {
    Waiter* earliest = nullptr;
    for (Waiter* w = timed; w; w = w->timedNext) {
      if (!w->woken && (!earliest || w->deadline < earliest->deadline)) earliest = w;
    }
    if (!earliest) return;  // everyone waits for someone else: nothing the clock can do
    if (earliest->deadline > Clock::time_point(Clock::duration(now.load()))) {
      now.store(earliest->deadline.time_since_epoch().count());
    }
    const auto current = Clock::time_point(Clock::duration(now.load()));
    for (Waiter* w = timed; w;) {
      Waiter* next = w->timedNext;  // a woken waiter leaves the list
      if (!w->woken && w->deadline <= current) wake(w, true);
      w = next;
    }
  }
}

void ClockState::join() {
  ++active;
}

void ClockState::leave() {
  --active;
  advanceIfIdle();
}

void ClockState::resetToReal() {
  {
    std::lock_guard<std::mutex> g(mutex);
    while (timed) wake(timed, false);
    isVirtual.store(false, std::memory_order_release);
    now.store(0);
    active = 0;
    epoch.fetch_add(1, std::memory_order_acq_rel);
    t_participantEpoch = 0;
  }
  signalWoken();
}

}  // namespace detail

using detail::clockState;

Clock::time_point Clock::now() {
  auto& s = clockState();
  if (s.isVirtual.load(std::memory_order_acquire)) return time_point(duration(s.now.load()));
  return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

std::chrono::system_clock::time_point Clock::wallNow() {
  auto& s = clockState();
  if (s.isVirtual.load(std::memory_order_acquire)) {
    return s.wallEpoch + std::chrono::duration_cast<std::chrono::system_clock::duration>(duration(s.now.load()));
  }
  return std::chrono::system_clock::now();
}

double Clock::wallSeconds() {
  return std::chrono::duration<double>(wallNow().time_since_epoch()).count();
}

void Clock::sleepFor(duration d) { sleepUntil(now() + d); }

void Clock::sleepUntil(time_point deadline) {
  std::mutex m;
  Condition never;
  std::unique_lock<std::mutex> lock(m);
  while (never.waitUntil(lock, deadline)) {
  }
}

void Clock::useVirtual(std::chrono::system_clock::time_point wallEpoch) {
  auto& s = clockState();
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.isVirtual.load()) return;
  s.wallEpoch = wallEpoch;
  s.now.store(0);
  s.isVirtual.store(true, std::memory_order_release);
  if (!detail::isParticipant()) {
    detail::setParticipant(true);
    s.join();
  }
}

bool Clock::isVirtual() { return clockState().isVirtual.load(std::memory_order_acquire); }

int Clock::activeParticipants() {
  auto& s = clockState();
  std::lock_guard<std::mutex> g(s.mutex);
  return s.active;
}

}  // namespace foundation
