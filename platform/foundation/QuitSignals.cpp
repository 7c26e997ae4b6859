#include "platform/foundation/QuitSignals.h"

#include <pthread.h>

#include <csignal>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace foundation {

void stopMainLoopOnQuitSignals() {
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  auto mainLoop = RunLoop::mainShared();
  Thread::detachNew(
      [quitSignals, mainLoop] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        mainLoop->perform([mainLoop] { mainLoop->stop(); });
      },
      "quit signals");
}

}  // namespace foundation
