#include "platform/foundation/QuitSignals.h"

#include <pthread.h>

#include <csignal>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace foundation {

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
  auto mainLoop = RunLoop::mainShared();
  Thread::detachNew(
      [quitSignals, mainLoop, work = std::move(work)] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        mainLoop->perform(work);
      },
      "quit signals");
}

}  // namespace foundation
