// Runs the process's main run loop inside the toolkit's event loop: work handed over from other
// threads, timers and notices run between the window events. Every post wakes the toolkit, and
// one toolkit timer stands for the run loop's next timer. A stop of the main run loop (a quit
// request) can be handed to the program, which then leaves the toolkit's loop. One driver per
// program, made in the application's start-up on the main thread and destroyed there before the
// toolkit goes; a post from another thread racing with its destruction is dropped safely.
#pragma once

#include <functional>
#include <memory>

namespace foundation {
class RunLoop;
}

namespace ui {

class MainRunLoopDriver {
 public:
  // `onStop` runs on the main thread when the main run loop is stopped; the driver may be
  // destroyed after it has returned, not inside it. Without it a stop is ignored.
  explicit MainRunLoopDriver(std::function<void()> onStop = {});
  // Unhooks from the run loop; nothing queued runs afterwards.
  ~MainRunLoopDriver();
  MainRunLoopDriver(const MainRunLoopDriver&) = delete;
  MainRunLoopDriver& operator=(const MainRunLoopDriver&) = delete;

 private:
  struct State;
  // Runs what is due now and sets the timer for the run loop's next timer.
  static void runDue(const std::shared_ptr<State>& state);
  // Sets the toolkit's timer for the run loop's next timer.
  static void armTimer(State& state, foundation::RunLoop& loop);

  std::shared_ptr<State> m_state;
};

}  // namespace ui
