// kite.2: the resident program of the older display handset. For now it watches for handsets
// and reports them in the system log until it is asked to quit (SIGTERM or SIGINT).
#include <csignal>
#include <pthread.h>

#include "console/HIDManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Thread.h"

int main() {
  // Termination requests are taken by a thread of their own and turned into a stop of the main
  // loop, so that the manager is released on the main thread.
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  auto mainLoop = foundation::RunLoop::mainShared();
  foundation::Thread::detachNew(
      [quitSignals, mainLoop] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        mainLoop->perform([mainLoop] { mainLoop->stop(); });
      },
      "quit signals");

  auto report = [](const std::any&, const std::vector<uint32_t>& deviceRefs, uint8_t message) {
    for (uint32_t ref : deviceRefs) {
      foundation::systemLog("handset 0x%x %s", ref, message == kite2::HIDManager::kDevicesAdded ? "added" : "removed");
    }
  };
  {
    kite2::HIDManager manager(kite2::HIDManager::kUsagePage, kite2::HIDManager::kUsage);
    auto present = manager.registerDeviceNotification(report);
    if (!present) foundation::systemLog("cannot watch HID devices");
    else report({}, *present, kite2::HIDManager::kDevicesAdded);
    mainLoop->run();
  }
  return 0;
}
