// The console's HID device manager: a device is a handset when the bundle's "devicePersonalities"
// lists its vendor and product ids.
#pragma once

#include "deviceaccess/Private/Sources/P_HIDManager/P_HIDManager.h"
#include "platform/foundation/Bundle.h"

namespace kite2 {

class HIDManager : public vardausb::P_HIDManager {
 public:
  // The console watches consumer-control devices (page 12, usage 1).
  static constexpr uint32_t kUsagePage = 12;
  static constexpr uint32_t kUsage = 1;

  HIDManager(uint32_t usagePage, uint32_t usage, foundation::Bundle bundle = foundation::Bundle::main())
      : P_HIDManager(usagePage, usage), m_bundle(std::move(bundle)) {}

  bool isDeviceSupport(const foundation::Value& vendorID, const foundation::Value& productID) override;

 private:
  foundation::Bundle m_bundle;
};

}  // namespace kite2
