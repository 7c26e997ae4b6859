// The main run loop inside the toolkit's event loop: work posted from another thread and timers
// run on the main thread while the toolkit waits, and a stop of the main run loop reaches the
// program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/MainRunLoopDriver.h"
#include "tests/support/ToolkitSupport.h"

using foundation::RunLoop;
using foundation::seconds;

TEST(MainRunLoopDriver, RunsPostsAndTimersAndHandsOnTheStop) {
  if (!kavro::test::ProcessToolkit::up()) GTEST_SKIP() << "no display: run under xvfb-run";
  RunLoop& loop = RunLoop::main();
  std::vector<std::string> ran;
  wxGUIEventLoop toolkitLoop;
  bool stopped = false;
  {
    ui::MainRunLoopDriver driver([&] {
      stopped = true;
      toolkitLoop.ScheduleExit();
    });
    loop.addTimer(foundation::Timer::make(seconds(0.05), false, [&](foundation::Timer&) {
      ran.push_back(RunLoop::isMainThread() ? "timer on main" : "timer elsewhere");
      loop.perform([&] { loop.stop(); });
    }));
    std::thread poster([&] { loop.perform([&] { ran.push_back(RunLoop::isMainThread() ? "post on main" : "post elsewhere"); }); });
    poster.join();
    // A run that never ends fails rather than hangs.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { toolkitLoop.ScheduleExit(); });
    watchdog.StartOnce(10000);
    toolkitLoop.Run();
  }
  EXPECT_TRUE(stopped);
  // Both once, on the main thread; which comes first depends on whether the timer is due by the
  // loop's first pass (a process kept waiting for 50 ms finds it due, and due timers go first).
  EXPECT_THAT(ran, testing::UnorderedElementsAre("post on main", "timer on main"));

  // Once the driver is gone nothing reaches the toolkit any more: the loop runs only when run.
  bool later = false;
  loop.perform([&] { later = true; });
  wxTheApp->Yield(true);
  EXPECT_FALSE(later);
  loop.runUntilIdle();
  EXPECT_TRUE(later);
}

// Work of the run loop that opens a modal window runs the toolkit's loop inside it (a message box
// waits for its click there): the run loop's timers go on firing meanwhile, with nothing posted
// to wake them.
TEST(MainRunLoopDriver, TimersFireWhileWorkOfTheRunLoopWaitsInANestedToolkitLoop) {
  if (!kavro::test::ProcessToolkit::up()) GTEST_SKIP() << "no display: run under xvfb-run";
  RunLoop& loop = RunLoop::main();
  ui::MainRunLoopDriver driver;
  int ticks = 0;
  wxGUIEventLoop outer;
  auto tick = foundation::Timer::make(seconds(0.02), true, [&](foundation::Timer&) { ++ticks; });
  loop.addTimer(tick);
  loop.perform([&] {
    // The "modal window": a nested loop that ends after three ticks (or at the watchdog).
    wxGUIEventLoop nested;
    wxTimer check, watchdog;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (ticks >= 3) nested.ScheduleExit();
    });
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { nested.ScheduleExit(); });
    check.Start(5);
    watchdog.StartOnce(5000);
    nested.Run();
    outer.ScheduleExit();
  });
  outer.Run();
  tick->invalidate();
  EXPECT_GE(ticks, 3);
}

// Work of the run loop that holds the toolkit for a while (a device's start-up runs the run loop
// for its answers) lets the window's events that came meanwhile through before the work due after
// it, so that a key typed then is not kept waiting behind every opening.
TEST(MainRunLoopDriver, AfterALongPassTheWindowsEventsComeBeforeTheNextPass) {
  if (!kavro::test::ProcessToolkit::up()) GTEST_SKIP() << "no display: run under xvfb-run";
  RunLoop& loop = RunLoop::main();
  std::vector<std::string> ran;
  wxGUIEventLoop toolkitLoop;
  ui::MainRunLoopDriver driver;
  loop.perform([&] {
    wxTheApp->CallAfter([&] { ran.push_back("window event"); });
    loop.runFor(seconds(0.06));
    ran.push_back("long work");
    loop.perform([&] {  // due at once, in the next pass
      ran.push_back("next work");
      toolkitLoop.ScheduleExit();
    });
  });
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { toolkitLoop.ScheduleExit(); });
  watchdog.StartOnce(10000);
  toolkitLoop.Run();
  EXPECT_EQ(ran, (std::vector<std::string>{"long work", "window event", "next work"}));
}
