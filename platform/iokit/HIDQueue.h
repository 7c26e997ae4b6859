// An input queue of a HID device interface: element events of the elements added to it, kept
// while the queue is started, taken one at a time without waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/iokit/ElementCookies.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IOReturn.h"

namespace iokit {

class HIDDeviceInterface;

class HIDQueue {
 public:
  // depth: how many events the queue keeps; further events are dropped until one is taken.
  IOReturn create(uint32_t flags, uint32_t depth);
  IOReturn dispose();

  // kIOReturnBadArgument for a cookie that is no element of the device.
  IOReturn addElement(uint32_t cookie, uint32_t flags = 0);
  IOReturn removeElement(uint32_t cookie);
  bool hasElement(uint32_t cookie) const;

  IOReturn start();
  IOReturn stop();

  // The oldest waiting event; kIOReturnUnderrun when none is waiting (event untouched).
  IOReturn getNextEvent(HIDEvent& event);

  // Events dropped because the queue was full.
  uint64_t droppedEvents() const;

  // Called on the delivering thread each time an event was queued, so that a reader can sleep
  // until there is something to take instead of looking again and again. It runs with the
  // queue's lock held: it must not call the queue. Once the setter returns (an empty callout
  // included), the callout it replaced no longer runs.
  void setEventCallout(std::function<void()> callout);

 private:
  friend class HIDDeviceInterface;
  explicit HIDQueue(std::shared_ptr<HIDDeviceInterface> device) : m_device(std::move(device)) {}
  void push(HIDEvent event);

  const std::shared_ptr<HIDDeviceInterface> m_device;
  mutable std::mutex m_lock;
  bool m_created = false;
  bool m_started = false;
  uint32_t m_depth = 0;
  ElementCookies m_cookies;
  std::deque<HIDEvent> m_events;
  uint64_t m_dropped = 0;
  std::function<void()> m_eventCallout;
};

}  // namespace iokit
