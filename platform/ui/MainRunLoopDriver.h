// Runs the process's main run loop inside the toolkit's event loop: work handed over from other
// threads, timers and notices run between the window events. Every post wakes the toolkit, and
// one toolkit timer stands for the run loop's next timer. One driver per program, made in the
// application's start-up and destroyed before the toolkit goes.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

namespace ui {

class MainRunLoopDriver : public wxEvtHandler {
 public:
  MainRunLoopDriver();
  ~MainRunLoopDriver() override;
  MainRunLoopDriver(const MainRunLoopDriver&) = delete;
  MainRunLoopDriver& operator=(const MainRunLoopDriver&) = delete;

 private:
  // Runs what is due on the main run loop, then sets the timer for its next timer.
  void run();

  wxTimer m_timer;
};

}  // namespace ui
