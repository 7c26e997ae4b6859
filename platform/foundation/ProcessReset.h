// Returning the process to the state it had at start, for test programs that run many tests in
// one process. Process-wide objects (singletons, caches, the clock, threads they started)
// register a hook when they come to life; resetProcessState() runs the hooks, the latest first,
// and then puts the clock back to real time. Call it only when the test's own objects are gone
// and no thread of it still runs; programs never call it.
#pragma once

#include <functional>
#include <mutex>

namespace foundation {

// Adds a hook; it stays registered for the life of the process and runs at every reset.
void addResetHook(std::function<void()> hook);

// Runs every hook (the last added first), then resets the clock.
void resetProcessState();

// A one-time set-up, once per process like std::call_once (a class's initialisation on first
// use), that a test program's reset arms again, as a new process would run it again.
class OncePerProcess {
 public:
  void call(const std::function<void()>& fn);

 private:
  std::mutex m_lock;
  bool m_done = false;
  bool m_hooked = false;
};

}  // namespace foundation
