// Quitting. A quit request (a termination signal, SIGTERM or SIGINT, or the program itself) is
// made once and stays: the main run loop is stopped, and the waits a program makes while it
// starts things up (a device's settle time, a pause that keeps the run loop going) end at once,
// so the program can release its objects on the main thread as usual and leave within a moment.
#pragma once

#include <functional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

// A thread of its own waits for the quit signals and makes the quit request. Call from the main
// thread before any other thread starts (they inherit the signal mask).
void stopMainLoopOnQuitSignals();
// The same, with other work on the main run loop in place of the stop (a program whose main loop
// is the toolkit's); the waits below end at once all the same.
void performOnMainLoopOnQuitSignals(std::function<void()> work);

// Makes the quit request: wakes every wait below and stops the main run loop. Any thread.
void requestQuit();
bool quitRequested();

// Sleeps for `d` on the process clock, or less when a quit is requested; false when the sleep
// was cut short (or a quit was requested before).
bool sleepUnlessQuit(Clock::duration d);

// Runs the calling thread's run loop in `mode` for `d`, so that its timers and posted work go on
// meanwhile, or less when a quit is requested; false when cut short. A stop of the loop that
// reached this nested run was meant for an outer one: it is passed on to it.
bool runLoopUnlessQuit(Clock::duration d, RunLoopMode mode = RunLoopMode::Default);

}  // namespace foundation
