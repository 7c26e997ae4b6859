// kite.2: the resident program of the older display handset. For now it watches for handsets
// and reports them in the system log until it is asked to quit (SIGTERM or SIGINT).

#include "console/HIDManager.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"

int main() {
  foundation::stopMainLoopOnQuitSignals();
  auto mainLoop = foundation::RunLoop::mainShared();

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
