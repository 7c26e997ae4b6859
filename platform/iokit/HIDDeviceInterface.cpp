/*
 * Gives one client its view of a HID device: calls go down to the shared HIDDriver, and input
 * comes back through deliverReport and deliverElementEvent. Opening attaches the interface to the
 * driver, and report and element calls pass usable() first. Reports are posted to the client's run
 * loop and checked again there, while element events go straight into the live queues on the
 * delivering thread. m_lock guards the open flag, run loop, report registration and queue list,
 * and is released before the driver, a queue or the callback is called.
 */
#include "platform/iokit/HIDDeviceInterface.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/iokit/HIDDriver.h"
#include "platform/iokit/HIDOutputTransaction.h"
#include "platform/iokit/HIDQueue.h"
#include "platform/iokit/IORegistry.h"

namespace iokit {

namespace {

// cookie -> type of every element of an "Elements" tree, collections included.
void collectElements(const foundation::Value& elements, std::map<uint32_t, uint32_t>& out) {
  // The descent does not depend on the cookie, so the children of a collection without one are
  // still found. If a cookie occurs twice, the element visited later wins, and children are
  // visited after their parent.
  for (const foundation::Value& element : elements.arrayValue()) {
    if (element.contains(kIOHIDElementCookieKey)) {
      out[static_cast<uint32_t>(element[kIOHIDElementCookieKey].integerValue())] =
          static_cast<uint32_t>(element[kIOHIDElementTypeKey].integerValue());
    }
    collectElements(element[kIOHIDElementKey], out);
  }
}

}  // namespace

std::shared_ptr<HIDDeviceInterface> HIDDeviceInterface::create(const Service& service, IOReturn* status) {
  auto answer = [&](IOReturn s) {
    if (status) *status = s;
    return nullptr;
  };
  if (!service || service.isTerminated()) return answer(kIOReturnNoDevice);
  auto driver = IORegistry::shared().driverOf(service.ref());
  if (!driver) return answer(kIOReturnUnsupported);
  std::map<uint32_t, uint32_t> elements;
  collectElements(service.property(kIOHIDElementKey), elements);
  if (status) *status = kIOReturnSuccess;
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<HIDDeviceInterface>(new HIDDeviceInterface(service, std::move(driver), std::move(elements)));
}

HIDDeviceInterface::HIDDeviceInterface(Service service, std::shared_ptr<HIDDriver> driver,
                                       std::map<uint32_t, uint32_t> elements)
    : m_service(std::move(service)), m_driver(std::move(driver)), m_elements(std::move(elements)) {}

// By now the weak references to this object have expired, so the driver has to find the client by
// its raw address.
HIDDeviceInterface::~HIDDeviceInterface() {
  if (m_open) m_driver->detach(this);
}

IOReturn HIDDeviceInterface::open(uint32_t options) {
  // A second open succeeds without reaching the driver, so its options have no effect: a shared
  // open does not become a seizing one this way.
  if (isOpen()) return kIOReturnSuccess;
  IOReturn status = m_driver->attach(shared_from_this(), options);
  if (status == kIOReturnSuccess) {
    std::lock_guard lock(m_lock);
    m_open = true;
  }
  return status;
}

IOReturn HIDDeviceInterface::close() {
  {
    // Clearing the flag under the lock lets only one of several concurrent closers go on to
    // detach; the others answer kIOReturnNotOpen.
    std::lock_guard lock(m_lock);
    if (!m_open) return kIOReturnNotOpen;
    m_open = false;
  }
  m_driver->detach(this);
  return kIOReturnSuccess;
}

bool HIDDeviceInterface::isOpen() const {
  std::lock_guard lock(m_lock);
  return m_open;
}

// The loop is held weakly: scheduling does not keep it alive, and once it is gone deliverReport
// drops the reports.
void HIDDeviceInterface::scheduleWithRunLoop(const std::shared_ptr<foundation::RunLoop>& loop,
                                             foundation::RunLoopMode mode) {
  std::lock_guard lock(m_lock);
  m_loop = loop;
  m_mode = mode;
}

void HIDDeviceInterface::unscheduleFromRunLoop() {
  std::lock_guard lock(m_lock);
  m_loop.reset();
}

IOReturn HIDDeviceInterface::setInterruptReportHandlerCallback(uint8_t* buffer, uint32_t bufferSize,
                                                               ReportCallback callback) {
  if (!buffer && bufferSize > 0) return kIOReturnBadArgument;
  std::lock_guard lock(m_lock);
  m_buffer = buffer;
  m_bufferSize = bufferSize;
  // A fresh pointer is made even for an equal function, because its address identifies the
  // registration: reports still waiting on the run loop for the earlier one no longer match and
  // are dropped.
  m_reportCallback = callback ? std::make_shared<ReportCallback>(std::move(callback)) : nullptr;
  return kIOReturnSuccess;
}

// Turns the weak entries into strong references under the lock, so callers can work on the queues
// after it is released without one being destroyed meanwhile.
LiveRefs<HIDQueue> HIDDeviceInterface::liveQueues() const {
  std::lock_guard lock(m_lock);
  LiveRefs<HIDQueue> queues;
  for (auto& weak : m_queues) {
    if (auto q = weak.lock()) queues.add(std::move(q));
  }
  return queues;
}

// The queues' own answers are not passed on: one that has not been created refuses to start, and
// the result is still success.
IOReturn HIDDeviceInterface::startAllQueues() {
  for (auto& q : liveQueues()) q->start();
  return kIOReturnSuccess;
}

IOReturn HIDDeviceInterface::stopAllQueues() {
  for (auto& q : liveQueues()) q->stop();
  return kIOReturnSuccess;
}

// A closed interface answers kIOReturnNotOpen even when the device is gone too. The answer is a
// snapshot, since the device can be unplugged right after it.
IOReturn HIDDeviceInterface::usable() const {
  if (!isOpen()) return kIOReturnNotOpen;
  if (!m_driver->isAttached()) return kIOReturnNoDevice;
  return kIOReturnSuccess;
}

IOReturn HIDDeviceInterface::setReport(HIDReportType type, uint32_t reportID, const uint8_t* data, uint32_t size,
                                       foundation::Clock::duration timeout) {
  if (!data && size > 0) return kIOReturnBadArgument;
  if (IOReturn status = usable(); status != kIOReturnSuccess) return status;
  return m_driver->setReport(type, reportID, std::vector<uint8_t>(data, data + size), timeout);
}

// Needs no lock because the map is const. Queues and transactions take the 0 as a refusal to add
// the cookie.
uint32_t HIDDeviceInterface::elementType(uint32_t cookie) const {
  auto it = m_elements.find(cookie);
  return it == m_elements.end() ? 0 : it->second;
}

IOReturn HIDDeviceInterface::getElementValue(uint32_t cookie, HIDEvent& event) {
  if (IOReturn status = usable(); status != kIOReturnSuccess) return status;
  if (!m_elements.contains(cookie)) return kIOReturnBadArgument;
  // Read into a local, so the caller's event stays untouched when the driver fails.
  HIDEvent read;
  IOReturn status = m_driver->getElementValue(cookie, read);
  if (status != kIOReturnSuccess) return status;
  read.elementCookie = cookie;
  read.type = elementType(cookie);
  event = std::move(read);
  return kIOReturnSuccess;
}

IOReturn HIDDeviceInterface::setElementValue(uint32_t cookie, const HIDEvent& event) {
  if (IOReturn status = usable(); status != kIOReturnSuccess) return status;
  if (!m_elements.contains(cookie)) return kIOReturnBadArgument;
  HIDEvent value = event;
  // The cookie argument and the element table decide these two fields, whatever the caller's event
  // carries.
  value.elementCookie = cookie;
  value.type = elementType(cookie);
  return m_driver->setElementValue(value);
}

std::shared_ptr<HIDQueue> HIDDeviceInterface::allocQueue() {
  std::shared_ptr<HIDQueue> queue(new HIDQueue(shared_from_this()));
  std::lock_guard lock(m_lock);
  // The interface holds queues only weakly, so dead entries are swept out here to keep the list
  // from growing with each allocation.
  std::erase_if(m_queues, [](const std::weak_ptr<HIDQueue>& q) { return q.expired(); });
  m_queues.push_back(queue);
  return queue;
}

std::shared_ptr<HIDOutputTransaction> HIDDeviceInterface::allocOutputTransaction() {
  return std::shared_ptr<HIDOutputTransaction>(new HIDOutputTransaction(shared_from_this()));
}

void HIDDeviceInterface::deliverReport(IOReturn status, const std::vector<uint8_t>& report) {
  std::shared_ptr<foundation::RunLoop> loop;
  std::shared_ptr<ReportCallback> callback;
  foundation::RunLoopMode mode;
  {
    std::lock_guard lock(m_lock);
    if (!m_open || !m_reportCallback) return;
    loop = m_loop.lock();
    if (!loop) return;
    callback = m_reportCallback;
    mode = m_mode;
  }
  // The task holds the interface weakly and its own copy of the report, so a waiting delivery
  // neither keeps a dropped interface alive nor depends on the driver's data.
  loop->perform(
      [weak = weak_from_this(), callback, status, report] {
        auto self = weak.lock();
        if (!self) return;
        uint32_t size = 0;
        {
          std::lock_guard lock(self->m_lock);
          // Closed, or the handler replaced, since the report came in: it is no longer wanted.
          if (!self->m_open || self->m_reportCallback != callback) return;
          if (status == kIOReturnSuccess) {
            // A 64-byte report with a 16-byte buffer copies 16 bytes and passes 16 to the
            // callback. With a failed status the buffer is left alone and the size stays 0.
            size = std::min<uint32_t>(static_cast<uint32_t>(report.size()), self->m_bufferSize);
            if (size > 0) std::memcpy(self->m_buffer, report.data(), size);
          }
        }
        (*callback)(status, size);
      },
      mode);
}

void HIDDeviceInterface::deliverElementEvent(HIDEvent event) {
  if (!isOpen()) return;
  // The type is filled in here once for all queues; each queue then decides by the cookie whether
  // it wants the event.
  event.type = elementType(event.elementCookie);
  auto queues = liveQueues();
  const auto list = queues.items();
  // The last queue takes the event itself, the others a copy.
  for (size_t i = 0; i < list.size(); ++i) list[i]->push(i + 1 == list.size() ? std::move(event) : HIDEvent(event));
}

}  // namespace iokit
