// The main run loop of a windowed program, driven from inside the toolkit's event loop: every
// post to the run loop wakes the toolkit, which runs what is due, and a one-shot toolkit timer
// stands for the run loop's next timer. A stop of the main run loop (a quit request) is handed to
// the program, which leaves the toolkit's loop. Create and destroy it on the main thread.
#pragma once

#include <functional>
#include <memory>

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

  std::shared_ptr<State> m_state;
};

}  // namespace ui
