#include "deviceaccess/Private/Sources/P_HIDManager/P_HIDManager.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IOReturn.h"

namespace vardausb {

namespace {
constexpr int kPropertyReadAttempts = 12;
}

P_HIDManager::P_HIDManager(uint32_t usagePage, uint32_t usage) : m_usagePage(usagePage), m_usage(usage) {
  m_deviceRef.reserve(2);
  m_newDeviceRefQueue.reserve(2);
  m_removedDeviceRefQueue.reserve(2);
}

P_HIDManager::~P_HIDManager() { freeDevice(); }

std::optional<std::vector<uint32_t>> P_HIDManager::registerDeviceNotification(Selector selector, std::any refcon) {
  auto port = iokit::NotificationPort::create();
  if (!port) return std::nullopt;

  foundation::Dictionary matching = iokit::serviceMatching(iokit::kIOHIDDeviceClass);
  if (m_usagePage != 0) matching["PrimaryUsagePage"] = foundation::Value(m_usagePage);
  if (m_usage != 0) matching["PrimaryUsage"] = foundation::Value(m_usage);

  m_notifyPort = std::move(port);
  m_notifyPort->scheduleOn(foundation::RunLoop::currentShared(), foundation::RunLoopMode::Default);
  m_notifyPort->addMatchingNotification(
      iokit::kIOFirstMatchNotification, matching, [this](iokit::Iterator& iterator) { rawDeviceAdded(this, iterator); },
      &m_addedIter);
  // Takes in the devices present now and arms the notification. No selector is stored yet, so
  // this batch is answered by the result, not by a message.
  if (m_addedIter) rawDeviceAdded(this, *m_addedIter);

  std::vector<uint32_t> present = std::move(m_newDeviceRefQueue);
  m_newDeviceRefQueue.clear();
  m_deviceNotification.selector = std::move(selector);
  m_deviceNotification.refcon = std::move(refcon);
  return present;
}

bool P_HIDManager::isDeviceSupport(const foundation::Value& /*vendorID*/, const foundation::Value& /*productID*/) {
  return false;
}

void P_HIDManager::rawDeviceAdded(P_HIDManager* manager, iokit::Iterator& iterator) {
  while (iokit::Service service = iterator.next()) {
    const uint32_t ref = service.ref();
    foundation::Value vendorID = manager->getKeyValueByDeviceRef(ref, "VendorID");
    foundation::Value productID = manager->getKeyValueByDeviceRef(ref, "ProductID");
    if (manager->isDeviceSupport(vendorID, productID) && manager->insertDeviceRef(std::move(service)) == 0) {
      manager->insertNewDeviceRef2Queue(ref);
    }
    // A device not kept leaves with `service`: the manager holds nothing on it.
  }
  manager->sendMessageToCaller(kDevicesAdded);
}

void P_HIDManager::rawDeviceRemoved(DeviceRemovalRecord* record, const iokit::Service& /*service*/,
                                    uint32_t messageType, intptr_t /*messageArgument*/) {
  if (messageType != iokit::kIOMessageServiceIsTerminated) return;
  P_HIDManager* manager = record->manager;
  const uint32_t ref = record->deviceRef;
  manager->removeDeviceRef(ref);
  manager->insertRemovedDeviceRef2Queue(ref);
  record->notification->remove();
  // Gives back the registry reference and disposes of the record (its notification is kept
  // alive by the delivery that is running now).
  std::erase_if(manager->m_removalRecords, [&](const auto& r) { return r.get() == record; });
  manager->sendMessageToCaller(kDevicesRemoved);
}

foundation::Value P_HIDManager::getKeyValueByDeviceRef(uint32_t deviceRef, const std::string& key) {
  for (int attempt = 1;; ++attempt) {
    {
      iokit::Service service = iokit::Service::fromRef(deviceRef);
      foundation::Dictionary properties;
      if (service && service.properties(properties) == iokit::kIOReturnSuccess) {
        if (auto it = properties.find(key); it != properties.end()) return it->second;
      }
    }
    foundation::Clock::sleepFor(m_propertyRetryInterval);
    if (attempt >= kPropertyReadAttempts) return {};
  }
}

bool P_HIDManager::isExist(uint32_t deviceRef) const {
  return std::find(m_deviceRef.begin(), m_deviceRef.end(), deviceRef) != m_deviceRef.end();
}

int P_HIDManager::insertDeviceRef(iokit::Service service) {
  const uint32_t ref = service.ref();
  if (isExist(ref)) return -1;
  m_deviceRef.push_back(ref);
  auto record = std::make_unique<DeviceRemovalRecord>();
  record->manager = this;
  record->deviceRef = ref;
  DeviceRemovalRecord* raw = record.get();
  m_notifyPort->addInterestNotification(
      service, iokit::kIOGeneralInterest,
      [raw](const iokit::Service& s, uint32_t type, intptr_t argument) { rawDeviceRemoved(raw, s, type, argument); },
      &record->notification);
  record->service = std::move(service);
  m_removalRecords.push_back(std::move(record));
  return 0;
}

void P_HIDManager::removeDeviceRef(uint32_t deviceRef) {
  if (auto it = std::find(m_deviceRef.begin(), m_deviceRef.end(), deviceRef); it != m_deviceRef.end()) {
    m_deviceRef.erase(it);
  }
}

void P_HIDManager::sendMessageToCaller(uint8_t code) {
  if (!m_deviceNotification.selector) return;
  std::vector<uint32_t>* queue = code == kDevicesAdded     ? &m_newDeviceRefQueue
                                 : code == kDevicesRemoved ? &m_removedDeviceRefQueue
                                                           : nullptr;
  if (!queue) return;
  std::vector<uint32_t> batch = std::move(*queue);
  queue->clear();
  m_deviceNotification.selector(m_deviceNotification.refcon, batch, code);
}

void P_HIDManager::freeDevice() {
  for (auto& record : m_removalRecords) {
    if (record->notification) record->notification->remove();
  }
  m_removalRecords.clear();  // gives back every registry reference the manager held
  m_notifyPort.reset();       // no notification is delivered after this
  m_addedIter.reset();
  m_deviceRef.clear();
  m_newDeviceRefQueue.clear();
  m_removedDeviceRefQueue.clear();
}

}  // namespace vardausb
