/*
 * Buffers a device's element events until the client fetches them. The queue must be created
 * before elements can be added or it can be started; from then on push() accepts events for held
 * elements, and getNextEvent() hands them out oldest first. m_lock guards the state but is not
 * held while the driver is asked for the read status.
 */
#include "platform/iokit/HIDQueue.h"

#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDDriver.h"

namespace iokit {

IOReturn HIDQueue::create(uint32_t /*flags*/, uint32_t depth) {
  if (depth == 0) return kIOReturnBadArgument;
  std::lock_guard lock(m_lock);
  m_created = true;
  m_depth = depth;
  return kIOReturnSuccess;
}

IOReturn HIDQueue::dispose() {
  std::lock_guard lock(m_lock);
  m_created = false;
  m_started = false;
  m_cookies.clear();
  m_events.clear();
  return kIOReturnSuccess;
}

IOReturn HIDQueue::addElement(uint32_t cookie, uint32_t /*flags*/) {
  if (m_device->elementType(cookie) == 0) return kIOReturnBadArgument;
  std::lock_guard lock(m_lock);
  if (!m_created) return kIOReturnNotReady;
  m_cookies.add(cookie);
  return kIOReturnSuccess;
}

IOReturn HIDQueue::removeElement(uint32_t cookie) {
  std::lock_guard lock(m_lock);
  // Events of this element that are already queued stay and can still be fetched.
  if (!m_cookies.remove(cookie)) return kIOReturnBadArgument;
  return kIOReturnSuccess;
}

bool HIDQueue::hasElement(uint32_t cookie) const {
  std::lock_guard lock(m_lock);
  return m_cookies.contains(cookie);
}

IOReturn HIDQueue::start() {
  std::lock_guard lock(m_lock);
  if (!m_created) return kIOReturnNotReady;
  m_started = true;
  return kIOReturnSuccess;
}

IOReturn HIDQueue::stop() {
  std::lock_guard lock(m_lock);
  // Only new events are shut out; those waiting remain readable, unlike after dispose().
  m_started = false;
  return kIOReturnSuccess;
}

IOReturn HIDQueue::getNextEvent(HIDEvent& event) {
  {
    std::lock_guard lock(m_lock);
    if (!m_created) return kIOReturnNotReady;
    if (m_events.empty()) return kIOReturnUnderrun;
  }
  // A failed read leaves the event waiting.
  if (IOReturn status = m_device->m_driver->readStatus(); status != kIOReturnSuccess) return status;
  std::lock_guard lock(m_lock);
  // Checked again because another reader or dispose() may have emptied the queue while the lock
  // was released.
  if (m_events.empty()) return kIOReturnUnderrun;
  event = std::move(m_events.front());
  m_events.pop_front();
  return kIOReturnSuccess;
}

uint64_t HIDQueue::droppedEvents() const {
  std::lock_guard lock(m_lock);
  return m_dropped;
}

void HIDQueue::setEventCallout(std::function<void()> callout) {
  std::lock_guard lock(m_lock);
  m_eventCallout = std::move(callout);
}

void HIDQueue::push(HIDEvent event) {
  std::lock_guard lock(m_lock);
  if (!m_created || !m_started) return;
  if (!m_cookies.contains(event.elementCookie)) return;
  // A full queue keeps its old events and drops the new one: at depth 2, a third event before any
  // fetch is discarded and m_dropped goes up by 1.
  if (m_events.size() >= m_depth) {
    ++m_dropped;
    return;
  }
  m_events.push_back(std::move(event));
  // Runs on the delivering thread with m_lock still held, and only for events that were really
  // queued.
  if (m_eventCallout) m_eventCallout();
}

}  // namespace iokit
