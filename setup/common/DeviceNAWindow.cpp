#include "setup/common/DeviceNAWindow.h"

#include "setup/common/getDeviceUIDList.h"

namespace setup {

void waitForHandset(DeviceNAWindow& window, int32_t* kvhCount, int32_t* kite2Count, const bool& ended) {
  getDeviceUIDList(kvhCount, kite2Count);
  while (*kvhCount == 0 && *kite2Count == 0) {
    window.activateIgnoringOtherApps();
    window.runModal();
    if (ended) return;
    getDeviceUIDList(kvhCount, kite2Count);
  }
}

}  // namespace setup
