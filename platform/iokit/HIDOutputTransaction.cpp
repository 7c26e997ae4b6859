#include "platform/iokit/HIDOutputTransaction.h"

#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDDriver.h"

namespace iokit {

IOReturn HIDOutputTransaction::create() {
  std::lock_guard lock(m_lock);
  m_created = true;
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::dispose() {
  std::lock_guard lock(m_lock);
  m_created = false;
  m_cookies.clear();
  m_values.clear();
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::addElement(uint32_t cookie) {
  if (m_device->elementType(cookie) == 0) return kIOReturnBadArgument;
  std::lock_guard lock(m_lock);
  if (!m_created) return kIOReturnNotReady;
  m_cookies.add(cookie);
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::removeElement(uint32_t cookie) {
  std::lock_guard lock(m_lock);
  if (!m_cookies.remove(cookie)) return kIOReturnBadArgument;
  m_values.erase(cookie);
  return kIOReturnSuccess;
}

bool HIDOutputTransaction::hasElement(uint32_t cookie) const {
  std::lock_guard lock(m_lock);
  return m_cookies.contains(cookie);
}

IOReturn HIDOutputTransaction::setElementValue(uint32_t cookie, const HIDEvent& event) {
  std::lock_guard lock(m_lock);
  if (!m_cookies.contains(cookie)) return kIOReturnBadArgument;
  HIDEvent value = event;
  value.elementCookie = cookie;
  value.type = m_device->elementType(cookie);
  m_values[cookie] = std::move(value);
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::commit(foundation::Clock::duration timeout) {
  std::vector<HIDEvent> values;
  {
    std::lock_guard lock(m_lock);
    if (!m_created) return kIOReturnNotReady;
    for (uint32_t cookie : m_cookies.inOrder()) {
      if (auto it = m_values.find(cookie); it != m_values.end()) values.push_back(std::move(it->second));
    }
    m_values.clear();
  }
  if (IOReturn status = m_device->usable(); status != kIOReturnSuccess) return status;
  return m_device->m_driver->commit(values, timeout);
}

void HIDOutputTransaction::clear() {
  std::lock_guard lock(m_lock);
  m_values.clear();
}

}  // namespace iokit
