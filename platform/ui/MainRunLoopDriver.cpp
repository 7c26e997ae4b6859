#include "platform/ui/MainRunLoopDriver.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/RunLoop.h"

namespace ui {

MainRunLoopDriver::MainRunLoopDriver() : m_timer(this) {
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { run(); });
  foundation::RunLoop::main().setWakeHandler([this] { CallAfter([this] { run(); }); });
  CallAfter([this] { run(); });  // whatever was posted before the toolkit's loop ran
}

MainRunLoopDriver::~MainRunLoopDriver() {
  foundation::RunLoop::main().setWakeHandler(nullptr);
  m_timer.Stop();
}

void MainRunLoopDriver::run() {
  foundation::RunLoop& loop = foundation::RunLoop::main();
  loop.runUntilIdle(foundation::RunLoopMode::Default);
  if (const auto next = loop.nextTimerDate(foundation::RunLoopMode::Default)) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - foundation::Clock::now());
    m_timer.StartOnce(int(std::max<int64_t>(wait.count(), 1)));
  }
}

}  // namespace ui
