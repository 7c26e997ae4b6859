/*
 * Collects element values for a device and hands them to its driver as one list. After create(),
 * elements are added, values are set on them, and commit() takes the values out under the lock but
 * calls the driver without it. The elements stay for the next round, and the storage of the list
 * is reused.
 */
#include "platform/iokit/HIDOutputTransaction.h"

#include <algorithm>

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
  // Checked before the created state, so an unknown cookie answers kIOReturnBadArgument even on a
  // transaction that was not created.
  if (m_device->elementType(cookie) == 0) return kIOReturnBadArgument;
  std::lock_guard lock(m_lock);
  if (!m_created) return kIOReturnNotReady;
  m_cookies.add(cookie);
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::removeElement(uint32_t cookie) {
  std::lock_guard lock(m_lock);
  if (!m_cookies.remove(cookie)) return kIOReturnBadArgument;
  std::erase_if(m_values, [&](const auto& value) { return value.first == cookie; });
  return kIOReturnSuccess;
}

bool HIDOutputTransaction::hasElement(uint32_t cookie) const {
  std::lock_guard lock(m_lock);
  return m_cookies.contains(cookie);
}

IOReturn HIDOutputTransaction::setElementValue(uint32_t cookie, HIDEvent event) {
  std::lock_guard lock(m_lock);
  // This also covers a transaction that is not created: elements can be added only after create(),
  // and dispose() empties the list.
  if (!m_cookies.contains(cookie)) return kIOReturnBadArgument;
  event.elementCookie = cookie;
  event.type = m_device->elementType(cookie);
  auto set = std::find_if(m_values.begin(), m_values.end(), [&](const auto& value) { return value.first == cookie; });
  if (set != m_values.end()) set->second = std::move(event);
  else m_values.emplace_back(cookie, std::move(event));
  return kIOReturnSuccess;
}

IOReturn HIDOutputTransaction::commit(foundation::Clock::duration timeout) {
  std::vector<HIDEvent> values;
  {
    std::lock_guard lock(m_lock);
    if (!m_created) return kIOReturnNotReady;
    values.swap(m_spareList);  // empty; a commit running on another thread has it otherwise
    values.reserve(m_values.size());
    // With elements added as 5, 3, 9 and values set on 9 and then 5, the driver gets 5, 9; element
    // 3 has no value and is skipped.
    for (uint32_t cookie : m_cookies.inOrder()) {
      auto set = std::find_if(m_values.begin(), m_values.end(), [&](const auto& value) { return value.first == cookie; });
      if (set != m_values.end()) values.push_back(std::move(set->second));
    }
    m_values.clear();
  }
  // The values have already been taken, so a closed interface or a failing driver loses them and
  // the caller must set them again.
  IOReturn status = m_device->usable();
  if (status == kIOReturnSuccess) status = m_device->m_driver->commit(values, timeout);
  values.clear();
  std::lock_guard lock(m_lock);
  // clear() keeps the capacity; when commits overlap, the larger storage is kept.
  if (m_spareList.capacity() < values.capacity()) m_spareList.swap(values);
  return status;
}

void HIDOutputTransaction::clear() {
  std::lock_guard lock(m_lock);
  m_values.clear();
}

}  // namespace iokit
