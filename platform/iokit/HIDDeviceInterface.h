// One client's interface to a HID device (an IOHIDDevice entry of the registry): open and
// close, the interrupt report callback, output reports, element values, input queues and
// output transactions. Every operation may be called from any thread; the report callback
// runs on the run loop the interface is scheduled on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IOReturn.h"
#include "platform/iokit/LiveRefs.h"
#include "platform/iokit/Service.h"

namespace iokit {

class HIDDriver;
class HIDQueue;
class HIDOutputTransaction;

class HIDDeviceInterface : public std::enable_shared_from_this<HIDDeviceInterface> {
 public:
  // result, and the number of report bytes written into the caller's buffer.
  using ReportCallback = std::function<void(IOReturn result, uint32_t size)>;

  // The interface of a HID device's entry; null (with the status) when the entry has no HID
  // device behind it (kIOReturnUnsupported) or is gone (kIOReturnNoDevice).
  static std::shared_ptr<HIDDeviceInterface> create(const Service& service, IOReturn* status = nullptr);

  HIDDeviceInterface(const HIDDeviceInterface&) = delete;
  HIDDeviceInterface& operator=(const HIDDeviceInterface&) = delete;
  ~HIDDeviceInterface();  // closes

  // kIOReturnExclusiveAccess when another client has seized the device, or when seizing while
  // another client has it open; a backend may answer other failures.
  IOReturn open(uint32_t options = kIOHIDOptionsTypeNone);
  IOReturn close();
  bool isOpen() const;

  // The asynchronous event source: interrupt reports are delivered on this loop.
  void scheduleWithRunLoop(const std::shared_ptr<foundation::RunLoop>& loop,
                           foundation::RunLoopMode mode = foundation::RunLoopMode::Default);
  void unscheduleFromRunLoop();

  // Each interrupt report of the device, while the interface is open and scheduled, is copied
  // into buffer (at most bufferSize bytes; longer reports are cut) on the run loop, and then the
  // callback runs. The buffer must outlive the registration (until close or another call).
  IOReturn setInterruptReportHandlerCallback(uint8_t* buffer, uint32_t bufferSize, ReportCallback callback);

  IOReturn startAllQueues();
  IOReturn stopAllQueues();

  // One report to the device; waits at most `timeout` for the device to take it.
  IOReturn setReport(HIDReportType type, uint32_t reportID, const uint8_t* data, uint32_t size,
                     foundation::Clock::duration timeout);

  IOReturn getElementValue(uint32_t cookie, HIDEvent& event);
  IOReturn setElementValue(uint32_t cookie, const HIDEvent& event);

  std::shared_ptr<HIDQueue> allocQueue();
  std::shared_ptr<HIDOutputTransaction> allocOutputTransaction();

  const Service& service() const { return m_service; }
  // The element type of a cookie of the device's "Elements" tree; 0 for an unknown cookie.
  uint32_t elementType(uint32_t cookie) const;

 private:
  friend class HIDDriver;
  friend class HIDQueue;
  friend class HIDOutputTransaction;
  HIDDeviceInterface(Service service, std::shared_ptr<HIDDriver> driver, std::map<uint32_t, uint32_t> elements);

  // kIOReturnSuccess when open and the device attached, else the failure to answer.
  IOReturn usable() const;
  LiveRefs<HIDQueue> liveQueues() const;
  void deliverReport(IOReturn status, const std::vector<uint8_t>& report);
  void deliverElementEvent(HIDEvent event);

  const Service m_service;
  const std::shared_ptr<HIDDriver> m_driver;
  const std::map<uint32_t, uint32_t> m_elements;  // cookie -> element type
  mutable std::mutex m_lock;
  bool m_open = false;
  std::weak_ptr<foundation::RunLoop> m_loop;
  foundation::RunLoopMode m_mode = foundation::RunLoopMode::Default;
  uint8_t* m_buffer = nullptr;
  uint32_t m_bufferSize = 0;
  std::shared_ptr<ReportCallback> m_reportCallback;  // replaced, never changed in place
  std::vector<std::weak_ptr<HIDQueue>> m_queues;
};

}  // namespace iokit
