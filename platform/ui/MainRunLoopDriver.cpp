#include "platform/ui/MainRunLoopDriver.h"

#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
// A pass of the run loop this long lets the toolkit's events through before the next pass.
constexpr auto kLongPass = foundation::seconds(0.05);
}  // namespace

// Shared with the wake handler, which runs on whichever thread posts to the run loop.
struct MainRunLoopDriver::State {
  std::mutex lock;
  wxTimer timer;                       // also where the wake-ups are queued
  bool alive = true;                   // false once the driver is gone
  std::atomic<bool> scheduled{false};  // a run is queued with the toolkit already
  std::function<void()> onStop;
};

MainRunLoopDriver::MainRunLoopDriver(std::function<void()> onStop) : m_state(std::make_shared<State>()) {
  m_state->onStop = std::move(onStop);
  std::weak_ptr<State> weak = m_state;
  m_state->timer.Bind(wxEVT_TIMER, [weak](wxTimerEvent&) {
    if (auto state = weak.lock()) runDue(state);
  });
  const auto wake = [weak] {
    const auto state = weak.lock();
    if (!state || state->scheduled.exchange(true)) return;
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->alive)
      state->timer.CallAfter([weak] {
        if (auto state = weak.lock()) runDue(state);
      });
  };
  foundation::RunLoop::main().setWakeHandler(wake);
  wake();  // what was posted before the toolkit came up
}

MainRunLoopDriver::~MainRunLoopDriver() {
  foundation::RunLoop::main().setWakeHandler(nullptr);
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->alive = false;
  m_state->timer.Stop();
}

void MainRunLoopDriver::runDue(const std::shared_ptr<State>& state) {
  {
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->alive) return;
  }
  state->scheduled = false;
  foundation::RunLoop& loop = foundation::RunLoop::main();
  // One pass at a time until nothing is due, so that a stop made by the work of a pass is seen.
  // The timer is set before every pass: work that opens a modal window (a message box) runs the
  // toolkit's loop inside the pass, and the run loop's timers must go on firing meanwhile.
  for (;;) {
    armTimer(*state, loop);
    const auto passStarted = foundation::Clock::now();
    const auto result = loop.runMode(foundation::RunLoopMode::Default, passStarted, true);
    if (result == foundation::RunLoop::RunResult::Stopped && state->onStop) {
      const auto onStop = state->onStop;
      onStop();
      return;
    }
    if (result == foundation::RunLoop::RunResult::TimedOut) break;
    // After a pass that held the toolkit for long (a device being opened runs the run loop for a
    // while), the window's events come first; the passes still due follow them.
    if (foundation::Clock::now() - passStarted >= kLongPass) {
      std::weak_ptr<State> weak = state;
      state->timer.CallAfter([weak] {
        if (auto state = weak.lock()) runDue(state);
      });
      return;
    }
  }
  armTimer(*state, loop);
}

void MainRunLoopDriver::armTimer(State& state, foundation::RunLoop& loop) {
  if (const auto next = loop.nextTimerDate(foundation::RunLoopMode::Default)) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - foundation::Clock::now());
    state.timer.StartOnce(int(std::max<int64_t>(wait.count(), 1)));
  }
}

}  // namespace ui
