// Watches the I/O registry for HID devices of one primary usage page and usage. A client
// subclasses it to say which vendor and product ids it supports, registers once on a thread
// whose run loop runs, and gets the supported devices present now as the registration's result;
// later arrivals and removals reach its selector on that run loop, with code 0 (added) or
// 1 (removed). The manager owns one registry reference per device it keeps and never opens one.
//
// Nothing here is locked and no thread is started: the manager lives on the registering thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/Notification.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/Service.h"

namespace vardausb {

class P_HIDManager {
 public:
  // The client's message: its refcon, the device references, and 0 (added) or 1 (removed).
  using Selector =
      std::function<void(const std::any& refcon, const std::vector<uint32_t>& deviceRefArray, uint8_t message)>;

  static constexpr uint8_t kDevicesAdded = 0;
  static constexpr uint8_t kDevicesRemoved = 1;

  // Page 0 and usage 0 match every HID device.
  P_HIDManager() : P_HIDManager(0, 0) {}
  P_HIDManager(uint32_t usagePage, uint32_t usage);
  virtual ~P_HIDManager();
  P_HIDManager(const P_HIDManager&) = delete;
  P_HIDManager& operator=(const P_HIDManager&) = delete;

  // Starts watching; answers the supported devices present now, or nullopt when the registry
  // cannot be reached. Call once.
  std::optional<std::vector<uint32_t>> registerDeviceNotification(Selector selector, std::any refcon = {});

  // vendorID and productID are the device's "VendorID" and "ProductID" properties, null where
  // unreadable. The base supports nothing.
  virtual bool isDeviceSupport(const foundation::Value& vendorID, const foundation::Value& productID);

  // The devices kept now, in order of arrival.
  const std::vector<uint32_t>& deviceRefs() const { return m_deviceRef; }

  // Seconds between the attempts of a property read (12 attempts); 1 unless a benchmark or a
  // test that is not about the wait wants otherwise.
  void setPropertyRetryInterval(foundation::Clock::duration interval) { m_propertyRetryInterval = interval; }

 protected:
  // One registry property with retries: 12 attempts one interval apart; null when none found it.
  foundation::Value getKeyValueByDeviceRef(uint32_t deviceRef, const std::string& key);

 private:
  // The removal notification's reference constant, one per kept device; it also holds the
  // registry reference the manager keeps on the device.
  struct DeviceRemovalRecord {
    P_HIDManager* manager = nullptr;
    uint32_t deviceRef = 0;
    iokit::Service service;
    std::shared_ptr<iokit::Notification> notification;
  };

  void freeDevice();
  bool isExist(uint32_t deviceRef) const;
  int insertDeviceRef(iokit::Service service);
  void removeDeviceRef(uint32_t deviceRef);
  void insertNewDeviceRef2Queue(uint32_t deviceRef) { m_newDeviceRefQueue.push_back(deviceRef); }
  void insertRemovedDeviceRef2Queue(uint32_t deviceRef) { m_removedDeviceRefQueue.push_back(deviceRef); }
  void sendMessageToCaller(uint8_t code);

  static void rawDeviceAdded(P_HIDManager* manager, iokit::Iterator& iterator);
  static void rawDeviceRemoved(DeviceRemovalRecord* record, const iokit::Service& service, uint32_t messageType,
                               intptr_t messageArgument);

  uint32_t m_usagePage = 0;
  uint32_t m_usage = 0;
  std::shared_ptr<iokit::NotificationPort> m_notifyPort;
  std::shared_ptr<iokit::Iterator> m_addedIter;
  std::vector<uint32_t> m_deviceRef;
  std::vector<uint32_t> m_newDeviceRefQueue;
  std::vector<uint32_t> m_removedDeviceRefQueue;
  struct {
    Selector selector;
    std::any refcon;
  } m_deviceNotification;
  std::vector<std::unique_ptr<DeviceRemovalRecord>> m_removalRecords;
  foundation::Clock::duration m_propertyRetryInterval = foundation::seconds(1);
};

}  // namespace vardausb
