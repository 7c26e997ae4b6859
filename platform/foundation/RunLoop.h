// The run loop of a thread: one-shot and repeating timers, work posted from any thread,
// modes, nested runs. Every wait goes through the process clock (Clock.h), so a loop with
// nothing to do lets the virtual clock advance.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"

namespace foundation {

// A run loop runs in one mode at a time. A source added for Common runs in every mode;
// a source added for Default does not run while a modal panel or a menu holds the loop.
enum class RunLoopMode { Default, Modal, EventTracking, Common };

class RunLoop;

class Timer {
 public:
  using Callback = std::function<void(Timer&)>;

  // A timer that is not scheduled yet; add it to a run loop with RunLoop::addTimer.
  // The first fire date is now + interval; a repeating timer then fires every interval
  // (fire dates missed while the loop was busy are skipped, not caught up).
  static std::shared_ptr<Timer> make(Clock::duration interval, bool repeats, Callback callback,
                                     std::any userInfo = {});
  // make() and add to the current thread's run loop in the default mode.
  static std::shared_ptr<Timer> scheduled(Clock::duration interval, bool repeats, Callback callback,
                                          std::any userInfo = {});

  // Stops the timer for good and removes it from its run loop. Safe from any thread; once it
  // returns on the loop's own thread, the callback will not run again.
  void invalidate();
  bool isValid() const;
  // Runs the callback now; a one-shot timer is invalidated, a repeating one keeps its schedule.
  void fire();

  const std::any& userInfo() const { return m_userInfo; }
  Clock::duration interval() const { return m_interval; }
  bool repeats() const { return m_repeats; }
  Clock::time_point fireDate() const;
  void setFireDate(Clock::time_point date);

  // A repeating timer at rest keeps its place on its schedule but neither fires nor wakes its run
  // loop: the fire dates that come meanwhile pass as if each had found nothing to do. For a timer
  // whose work comes and goes. Any thread; no effect on a one-shot timer.
  void rest();
  // Back from rest: the timer fires at the first date of its schedule that its loop has not passed
  // yet (now, when the loop's pass at this moment has not come to it). Any thread.
  void resume();

 private:
  friend class RunLoop;
  Timer(Clock::duration interval, bool repeats, Callback callback, std::any userInfo);
  Clock::duration step() const;
  // With m_lock held: a resting timer's fire date moved past the dates before `now` (they found
  // nothing to do); whether it is due at `now`.
  bool dueLocked(Clock::time_point now);
  // When the loop must wake for it: never while it rests.
  Clock::time_point wakeDate() const;

  const Clock::duration m_interval;
  const bool m_repeats;
  Callback m_callback;
  const std::any m_userInfo;
  mutable std::mutex m_lock;
  bool m_valid = true;
  bool m_resting = false;
  Clock::time_point m_fireDate;
  std::weak_ptr<RunLoop> m_loop;
  uint64_t m_sequence = 0;  // ties between equal fire dates go in the order of scheduling
};

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  enum class RunResult { Stopped, TimedOut, HandledSource };

  // The calling thread's run loop, created on first use.
  static RunLoop& current();
  static std::shared_ptr<RunLoop> currentShared();
  // The run loop of the process's main thread (created on first use, from any thread).
  static RunLoop& main();
  static std::shared_ptr<RunLoop> mainShared();
  static bool isMainThread();

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  // Any thread.
  void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode = RunLoopMode::Default);
  void perform(std::function<void()> work, RunLoopMode mode = RunLoopMode::Common);
  // Runs work on this loop's thread and waits for it; runs it at once when called on that thread.
  void performAndWait(const std::function<void()>& work);

  // Runs in the default mode until stop() is called.
  void run();
  // One nested or outer run in `mode` until `limit`, stop(), or (when asked) after one source.
  RunResult runMode(RunLoopMode mode, Clock::time_point limit, bool returnAfterSourceHandled = false);
  // "Run for 0.3 s": runs in the mode until the time has passed or stop() is called.
  RunResult runFor(Clock::duration d, RunLoopMode mode = RunLoopMode::Default) {
    return runMode(mode, Clock::now() + d);
  }
  // Tests: runs until pred() holds or `timeout` has passed (virtual or real); returns pred().
  bool runUntil(const std::function<bool()>& pred, Clock::duration timeout,
                RunLoopMode mode = RunLoopMode::Default);
  // Runs whatever is due now (timers, posted work) without waiting; returns how much ran.
  size_t runUntilIdle(RunLoopMode mode = RunLoopMode::Default);
  // Makes the innermost run of this loop return. Any thread.
  void stop();

  // The earliest fire date of a valid timer that can run in `mode` and is not at rest, if any.
  std::optional<Clock::time_point> nextTimerDate(RunLoopMode mode = RunLoopMode::Default) const;
  // Called (from the posting thread) whenever work or a timer is added; lets an outer event
  // loop (the toolkit's) wake up and drive this loop. Empty by default.
  void setWakeHandler(std::function<void()> handler);

  std::thread::id threadId() const { return m_thread; }
  size_t timerCount() const;

 private:
  friend class Timer;
  struct Work {
    std::function<void()> fn;
    RunLoopMode mode;
  };
  struct ScheduledTimer {
    std::shared_ptr<Timer> timer;
    RunLoopMode mode;
  };
  RunLoop();
  static bool modeMatches(RunLoopMode source, RunLoopMode running);
  void wake();
  void removeTimer(const Timer* timer);
  // One pass: fires due timers and runs queued work; returns how many sources ran.
  size_t runPass(RunLoopMode mode);

  std::thread::id m_thread;
  mutable std::mutex m_lock;
  Condition m_changed;
  std::deque<Work> m_work;
  std::vector<ScheduledTimer> m_timers;
  uint64_t m_nextSequence = 0;
  int m_stopRequests = 0;
  int m_runDepth = 0;
  std::function<void()> m_wakeHandler;
};

}  // namespace foundation
