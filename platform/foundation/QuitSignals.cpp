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

}  // namespace

void requestQuit() {
  QuitState& state = quitState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.requested) return;
    state.requested = true;
    state.changed.notifyAll();
  }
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
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  RunLoop::mainShared();  // the main thread's loop, made here on the main thread
  Thread::detachNew(
      [quitSignals] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        requestQuit();
      },
      "quit signals");
}

}  // namespace foundation
