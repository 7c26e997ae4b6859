// An output transaction of a HID device interface: values set on its elements go to the device
// together when the transaction is committed.
#pragma once

#include <cstdint>
#include <utility>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/iokit/ElementCookies.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IOReturn.h"

namespace iokit {

class HIDDeviceInterface;

class HIDOutputTransaction {
 public:
  IOReturn create();
  IOReturn dispose();

  // kIOReturnBadArgument for a cookie that is no element of the device.
  IOReturn addElement(uint32_t cookie);
  IOReturn removeElement(uint32_t cookie);
  bool hasElement(uint32_t cookie) const;

  // kIOReturnBadArgument for an element not in the transaction.
  IOReturn setElementValue(uint32_t cookie, HIDEvent event);
  // Sends the values set since the last commit, in the order the elements were added, and
  // forgets them. Waits at most `timeout` for a busy device (0: not at all).
  IOReturn commit(foundation::Clock::duration timeout);
  void clear();

 private:
  friend class HIDDeviceInterface;
  explicit HIDOutputTransaction(std::shared_ptr<HIDDeviceInterface> device) : m_device(std::move(device)) {}

  const std::shared_ptr<HIDDeviceInterface> m_device;
  mutable std::mutex m_lock;
  bool m_created = false;
  ElementCookies m_cookies;
  // The values set since the last commit, one per element; a commit takes the values and keeps
  // the storage for the next ones.
  std::vector<std::pair<uint32_t, HIDEvent>> m_values;
  std::vector<HIDEvent> m_spareList;  // the list a commit hands to the driver, kept for the next
};

}  // namespace iokit
