#include "platform/vd40800/P_HIDManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/iokit/HIDTypes.h"

namespace vd40800 {

P_HIDManager::~P_HIDManager() {
  // The iterators go before the port, so no delivery reaches a manager being destroyed.
  m_addedIterator.reset();
  m_removedIterator.reset();
  if (m_port) m_port->unschedule();
}

bool P_HIDManager::isDeviceSupport(uint32_t, uint32_t) { return false; }

std::vector<int32_t> P_HIDManager::registerDeviceNotification(DeviceNotification callback, void* refcon) {
  m_addedIterator.reset();
  m_removedIterator.reset();
  m_callback = std::move(callback);
  m_refcon = refcon;
  m_port = iokit::NotificationPort::create();
  if (!m_port) return {};
  m_port->scheduleOn(foundation::RunLoop::currentShared(), foundation::RunLoopMode::Default);

  const auto matching = iokit::serviceMatching(iokit::kIOHIDDeviceClass);
  // Both callbacks drain their iterator, which arms the notification again.
  m_port->addMatchingNotification(
      iokit::kIOFirstMatchNotification, matching,
      [this](iokit::Iterator& iterator) {
        const auto added = takeArrivals(iterator);
        if (!added.empty() && m_callback) m_callback(m_refcon, added, kDeviceAdded);
      },
      &m_addedIterator);
  m_port->addMatchingNotification(
      iokit::kIOTerminatedNotification, matching,
      [this](iokit::Iterator& iterator) {
        const auto removed = takeRemovals(iterator);
        if (!removed.empty() && m_callback) m_callback(m_refcon, removed, kDeviceRemoved);
      },
      &m_removedIterator);
  std::vector<int32_t> present = m_addedIterator ? takeArrivals(*m_addedIterator) : std::vector<int32_t>{};
  if (m_removedIterator) takeRemovals(*m_removedIterator);
  return present;
}

std::vector<int32_t> P_HIDManager::takeArrivals(iokit::Iterator& iterator) {
  std::vector<int32_t> refs;
  while (iokit::Service service = iterator.next()) {
    const auto vendor = uint32_t(service.property("VendorID").integerValue());
    const auto product = uint32_t(service.property("ProductID").integerValue());
    if (!isDeviceSupport(vendor, product)) continue;
    const auto ref = int32_t(service.ref());
    refs.push_back(ref);
    m_devices[ref] = std::move(service);
  }
  return refs;
}

std::vector<int32_t> P_HIDManager::takeRemovals(iokit::Iterator& iterator) {
  std::vector<int32_t> refs;
  while (iokit::Service service = iterator.next()) {
    // Only references this manager reported; the entry is let go before anybody hears of it.
    if (m_devices.erase(int32_t(service.ref())) > 0) refs.push_back(int32_t(service.ref()));
  }
  return refs;
}

foundation::Value P_HIDManager::getKeyValueByDeviceRef(int32_t deviceRef, const std::string& key) const {
  const auto it = m_devices.find(deviceRef);
  if (it == m_devices.end()) return {};
  return it->second.property(key);
}

}  // namespace vd40800
