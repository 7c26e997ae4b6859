#include "controlcenter/core/VD40800HIDManager.h"

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "platform/foundation/UsbIdentity.h"

namespace kro {

bool VD40800HIDManager::isDeviceSupport(uint32_t vendorID, uint32_t productID) {
  const auto product = uint16_t(productID);
  return uint16_t(vendorID) == foundation::usbVendorID() && (product == kKite1v2ProductID || product == kKite2v2ProductID);
}

void VD40800Link::readIdentity(int32_t deviceRef, std::optional<std::string>& productName, int32_t& locationID) {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  KROPhoneMonitor* phones = controller ? controller->phoneMonitor() : nullptr;
  VD40800HIDManager* manager = phones ? phones->vd40800HIDManager() : nullptr;
  if (!manager) return;
  if (const auto product = manager->getKeyValueByDeviceRef(deviceRef, "Product"); product.isString())
    productName = product.stringValue();
  locationID = int32_t(manager->getKeyValueByDeviceRef(deviceRef, "LocationID").integerValue());
}

bool VD40800Link::startWith2ndRef(int32_t deviceRef, vd40800::VD40800Command::KeyCallback keys) {
  m_DeviceRefs.push_back(deviceRef);
  if (m_DeviceRefs.size() < 2) return false;
  m_VD40800Command = vd40800::VD40800Command::initWithDeviceRef(m_DeviceRefs[0], m_DeviceRefs[1]);
  if (!m_VD40800Command) return false;
  const bool started = m_VD40800Command->start(std::move(keys));
  m_VD40800Command->initKeyBoard(5, 5);
  return started;
}

void VD40800Link::sleep() {
  if (m_VD40800Command) m_VD40800Command->stop();
}

bool VD40800Link::wakeup(vd40800::VD40800Command::KeyCallback keys) {
  if (!m_VD40800Command) return false;
  m_VD40800Command->start(std::move(keys));
  m_VD40800Command->initKeyBoard(5, 5);
  return true;
}

void VD40800Link::stop() {
  if (!m_VD40800Command) return;
  m_VD40800Command->stopRingTone();
  m_VD40800Command->stop();
  m_VD40800Command.reset();
}

}  // namespace kro
