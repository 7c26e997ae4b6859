#include "platform/foundation/QuitSignals.h"

#include <pthread.h>

#include <csignal>
#include <mutex>

#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"

namespace foundation {

namespace {

struct QuitState {
  std::mutex lock;
  Condition changed;
  bool requested = false;
};

QuitState& quitState() {
  static QuitState* state = new QuitState;  // never destroyed: threads may still ask at exit
  return *state;
}

// Marks the request and wakes the waits; false when it was made before.
bool markQuitRequested() {
  QuitState& state = quitState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.requested) return false;
  state.requested = true;
  state.changed.notifyAll();
  return true;
}

}  // namespace

void requestQuit() {
  if (!markQuitRequested()) return;
  auto mainLoop = RunLoop::mainShared();
  mainLoop->perform([mainLoop] { mainLoop->stop(); });
}

bool quitRequested() {
  QuitState& state = quitState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.requested;
}

bool sleepUnlessQuit(Clock::duration d) {
  QuitState& state = quitState();
  std::unique_lock<std::mutex> lock(state.lock);
  return !state.changed.waitFor(lock, d, [&] { return state.requested; });
}

bool runLoopUnlessQuit(Clock::duration d, RunLoopMode mode) {
  RunLoop& loop = RunLoop::current();
  const auto deadline = Clock::now() + d;
  while (!quitRequested()) {
    if (loop.runMode(mode, deadline) == RunLoop::RunResult::Stopped) {
      loop.stop();
      return false;
    }
    if (Clock::now() >= deadline) return !quitRequested();
  }
  return false;
}

void stopMainLoopOnQuitSignals() {
  auto mainLoop = RunLoop::mainShared();
  performOnMainLoopOnQuitSignals([mainLoop] { mainLoop->stop(); });
}

void performOnMainLoopOnQuitSignals(std::function<void()> work) {
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  auto mainLoop = RunLoop::mainShared();  // the main thread's loop, made here on the main thread
  Thread::detachNew(
      [quitSignals, mainLoop, work = std::move(work)] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        markQuitRequested();
        mainLoop->perform(work);
      },
      "quit signals");
}

}  // namespace foundation
