// Discovery of the handsets on the VD40800 chip. A subclass says which vendor and product pairs
// it supports; registration answers the supported device references present now and from then
// on reports arrivals and removals to the registering thread's run loop.
//
// A device reference is the 32-bit number of the device's IOHIDDevice entry. The manager holds
// the entry of every reference it has reported until the device is removed; after the removal
// notice the reference answers no properties any more.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/Service.h"

namespace vd40800 {

class P_HIDManager {
 public:
  enum Message : uint8_t { kDeviceAdded = 0, kDeviceRemoved = 1 };
  using DeviceNotification =
      std::function<void(void* refcon, const std::vector<int32_t>& deviceRefs, uint8_t message)>;

  P_HIDManager() = default;
  P_HIDManager(const P_HIDManager&) = delete;
  P_HIDManager& operator=(const P_HIDManager&) = delete;
  virtual ~P_HIDManager();

  // Which devices the manager reports; none unless a subclass says so.
  virtual bool isDeviceSupport(uint32_t vendorID, uint32_t productID);

  // Answers the supported references present now (not reported again through the callback);
  // later arrivals and removals go to the callback, on the calling thread's run loop. A second
  // registration replaces the first. Empty when the registry cannot be reached.
  std::vector<int32_t> registerDeviceNotification(DeviceNotification callback, void* refcon);

  // "LocationID", "VendorID", "ProductID", "Product", or any other property of the device's
  // entry; null for a reference the manager does not hold (never reported, or removed).
  foundation::Value getKeyValueByDeviceRef(int32_t deviceRef, const std::string& key) const;

 private:
  std::vector<int32_t> takeArrivals(iokit::Iterator& iterator);
  std::vector<int32_t> takeRemovals(iokit::Iterator& iterator);

  DeviceNotification m_callback;
  void* m_refcon = nullptr;
  std::shared_ptr<iokit::NotificationPort> m_port;
  std::shared_ptr<iokit::Iterator> m_addedIterator, m_removedIterator;
  std::map<int32_t, iokit::Service> m_devices;
};

}  // namespace vd40800
