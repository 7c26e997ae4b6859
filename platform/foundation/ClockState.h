// Internal state of the virtual clock, shared by Clock, Condition and Thread. Not for other code.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace foundation::detail {

// One thread waiting on a Condition (or sleeping) under the virtual clock.
struct Waiter {
  bool hasDeadline = false;
  Clock::time_point deadline{};
  bool participant = false;
  uint64_t epoch = 0;  // the clock epoch the waiter participates in
  bool woken = false;
  bool timedOut = false;
  // 1 once woken, stored last by the waker (under ClockState::mutex); the waiting thread sleeps on
  // it without the clock's lock, so that the waker can signal it after letting go of the lock.
  std::atomic<uint32_t> signal{0};
  // Membership in the waiting list of its Condition.
  Waiter** list = nullptr;
  Waiter* prev = nullptr;
  Waiter* next = nullptr;
  // Membership in the clock's list of waiters with a deadline (intrusive: waiting allocates nothing).
  Waiter* timedPrev = nullptr;
  Waiter* timedNext = nullptr;
};

struct ClockState {
  std::mutex mutex;
  std::atomic<bool> isVirtual{false};
  std::atomic<int64_t> now{0};  // nanoseconds of virtual time; written under mutex
  std::chrono::system_clock::time_point wallEpoch{};
  int active = 0;                         // participants that are not waiting
  // Bumped by resetToReal(): threads that joined in an earlier epoch (left over from a finished
  // test) no longer count as participants.
  std::atomic<uint64_t> epoch{1};
  Waiter* timed = nullptr;                // waiters with a deadline

  // All of these require `mutex` to be held.
  // Marks the waiter woken and takes it off both lists; its thread is signalled by
  // signalWoken() once the caller has let go of `mutex` (and of its own lock, if any), so that
  // the woken thread does not run straight into a lock its waker still holds.
  void wake(Waiter* w, bool timedOut);
  void unlinkFromCondition(Waiter* w);
  void addTimed(Waiter* w);
  void removeTimed(Waiter* w);
  // When no participant runs, jumps to the earliest deadline and wakes who is due then.
  void advanceIfIdle();
  void join();
  void leave();
  // Back to the real clock with no participants (between tests; the calling thread stops
  // participating). Threads still waiting on the virtual clock are woken.
  void resetToReal();
};

ClockState& clockState();
// Signals the threads whose waiters the calling thread woke since its last call. Call it after
// every section under ClockState::mutex that may wake, once the mutex is released.
void signalWoken();
// Sleeps until the waiter is woken, holding no lock.
void sleepUntilWoken(Waiter& w);
// The clock epoch in which the calling thread became a participant; 0 when it is none.
extern thread_local uint64_t t_participantEpoch;
inline bool isParticipant() {
  return t_participantEpoch != 0 && t_participantEpoch == clockState().epoch.load(std::memory_order_acquire);
}
inline void setParticipant(bool participant) {
  t_participantEpoch = participant ? clockState().epoch.load(std::memory_order_acquire) : 0;
}

}  // namespace foundation::detail
