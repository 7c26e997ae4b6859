// Termination requests (SIGTERM, SIGINT) turned into a stop of the main run loop: a thread of its
// own waits for them, so a program releases its objects on the main thread as usual and leaves
// cleanly. Call from the main thread before any other thread starts (they inherit the mask).
#pragma once

#include <functional>

namespace foundation {

void stopMainLoopOnQuitSignals();
// The same, with other work on the main run loop (a program whose main loop is the toolkit's).
void performOnMainLoopOnQuitSignals(std::function<void()> work);

}  // namespace foundation
