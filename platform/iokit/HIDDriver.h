// The device side of a HID device: what a backend (the simulated registry, later hidraw)
// provides for one IOHIDDevice entry. The base class keeps the clients that have the device
// open, settles exclusive access among them, and fans the device's input out to them.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IOReturn.h"
#include "platform/iokit/LiveRefs.h"

namespace iokit {

class HIDDeviceInterface;

class HIDDriver {
 public:
  HIDDriver() = default;
  HIDDriver(const HIDDriver&) = delete;
  HIDDriver& operator=(const HIDDriver&) = delete;
  virtual ~HIDDriver() = default;

  // Whether the device is still plugged in (its entry not terminated).
  bool isAttached() const;
  // Number of clients that have the device open.
  int openClients() const;

 protected:
  // The backend's device I/O. Called from any thread, several at a time; none is called with a
  // lock of the base class held except open().
  virtual IOReturn open(uint32_t options) = 0;
  virtual void close() = 0;
  virtual IOReturn setReport(HIDReportType type, uint32_t reportID, const std::vector<uint8_t>& report,
                             foundation::Clock::duration timeout) = 0;
  virtual IOReturn getElementValue(uint32_t cookie, HIDEvent& event) = 0;
  virtual IOReturn setElementValue(const HIDEvent& event) = 0;
  // The values are the caller's to drop afterwards: the backend may take their contents.
  virtual IOReturn commit(std::vector<HIDEvent>& values, foundation::Clock::duration timeout) = 0;
  // Status of the next read of queued input or of the next interrupt report; a backend that can
  // fail reads overrides it.
  virtual IOReturn readStatus() { return kIOReturnSuccess; }
  // The device was unplugged (its entry terminated); called once, with no lock held, before the
  // termination is announced to anybody.
  virtual void terminated() {}

  // Input from the device, from any thread: an interrupt report goes to every open client's
  // report callback, an element event to every started queue that holds the element.
  void deliverInputReport(const std::vector<uint8_t>& report);
  void deliverElementEvent(HIDEvent event);

 private:
  friend class HIDDeviceInterface;
  friend class HIDQueue;
  friend class HIDOutputTransaction;
  friend class IORegistry;

  IOReturn attach(const std::shared_ptr<HIDDeviceInterface>& client, uint32_t options);
  void detach(const HIDDeviceInterface* client);
  void terminate();
  LiveRefs<HIDDeviceInterface> liveClients();

  struct Client {
    const HIDDeviceInterface* raw;  // to find it again while it is being destroyed
    std::weak_ptr<HIDDeviceInterface> weak;
  };

  mutable std::mutex m_lock;
  bool m_attached = true;
  std::vector<Client> m_clients;
  const HIDDeviceInterface* m_seizedBy = nullptr;
};

}  // namespace iokit
