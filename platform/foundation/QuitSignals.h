// Termination requests (SIGTERM, SIGINT) turned into a stop of the main run loop: a thread of its
// own waits for them, so a program releases its objects on the main thread as usual and leaves
// cleanly. Call from the main thread before any other thread starts (they inherit the mask).
#pragma once

namespace foundation {

void stopMainLoopOnQuitSignals();

}  // namespace foundation
