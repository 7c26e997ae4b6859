// One opened HID device: its registry properties, its element tree, an input queue holding the
// device's first consumer input element and an output transaction holding its consumer output
// elements. Clients write whole output reports and take input reports without waiting.
//
// The object takes no lock: one thread may write while another reads (they use the transaction
// and the queue), but stop() and destruction must not overlap either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "deviceaccess/Private/Sources/P_HIDCommand/HIDElements.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/iokit/IOReturn.h"

namespace vardausb {

class P_HIDCommand {
 public:
  P_HIDCommand() = default;
  virtual ~P_HIDCommand();
  P_HIDCommand(const P_HIDCommand&) = delete;
  P_HIDCommand& operator=(const P_HIDCommand&) = delete;

  // Reads the device's properties and builds its element tree; false when the device has no
  // "Product" (or its properties cannot be read), and the object must then be dropped.
  virtual bool initWithDeviceRef(uint32_t deviceRef);

  // A command object of type T for the device, or null (see initWithDeviceRef).
  template <class T = P_HIDCommand, class... Args>
  static std::unique_ptr<T> create(uint32_t deviceRef, Args&&... args) {
    auto command = std::make_unique<T>(std::forward<Args>(args)...);
    if (!command->initWithDeviceRef(deviceRef)) return nullptr;
    return command;
  }

  // Opens the device and places its elements; true when it opened.
  bool start();
  virtual void stop();

  foundation::Value vendorID() const { return m_recDevice.vendorID; }
  foundation::Value productID() const { return m_recDevice.productID; }
  foundation::Value locationID() const { return m_recDevice.locID; }
  std::string productName() const { return m_recDevice.productName; }
  uint32_t deviceRef() const { return m_deviceRef; }
  const RecDevice& device() const { return m_recDevice; }

  // Writes one output report through the first output element. The buffer must hold the
  // element's whole report: a shorter one is refused with kIOReturnBadArgument.
  iokit::IOReturn hidSetElementValue(const uint8_t* report, size_t length);
  // Takes the next queued input report without waiting; a report longer than the buffer is cut
  // to it, and *readLength (when given) receives the bytes written, so that a short report is not
  // mistaken for one that filled the buffer. With nothing waiting, answers the queue's status and
  // leaves buffer, cookie and length alone.
  iokit::IOReturn hidGetElementValueAndCookie(uint8_t* buffer, size_t length, uint32_t* cookie,
                                              size_t* readLength = nullptr);

  // The n-th element (0: the first) below `from` of that type, page and usage, depth first.
  RecElement* getElement(RecElement* from, int32_t usagePage, int32_t usage, uint32_t type, int8_t* elementCount);
  // An element's current value, widening its calibration range; 0 when it cannot be read.
  int32_t hidGetElementValue(RecElement* element);

  // Pause between the ten open attempts (1 s unless a benchmark wants otherwise).
  void setOpenRetryInterval(foundation::Clock::duration interval) { m_openRetryInterval = interval; }

 protected:
  uint32_t m_deviceRef = 0;
  RecDevice m_recDevice;
  bool m_addAsChild = true;

 private:
  void hidGetCollectionElements(const foundation::Dictionary& properties, RecElement** current);
  void hidGetElements(const foundation::Value& elements, RecElement** current);
  void hidAddElement(const foundation::Dictionary& element, RecElement** current);
  void hidGetElementInfo(const foundation::Dictionary& element, RecElement* record);
  void hidDisposeDeviceElements();

  iokit::IOReturn hidCreateOpenDeviceInterface(uint32_t deviceRef);
  void hidCloseReleaseInterface();
  iokit::IOReturn hidQueueElement(RecElement* element);
  iokit::IOReturn hidDequeueElement(RecElement* element);
  iokit::IOReturn hidQueueOutputElement(RecElement* element);
  iokit::IOReturn hidDequeueOutputElement(RecElement* element);
  void queueElement(RecElement* element, bool* found);
  void queueOutputElement(RecElement* element);
  void removeElementFromQueue();
  void removeOutputElementFromQueue();

  std::vector<std::unique_ptr<RecElement>> m_elementStore;  // owns every record of the tree
  foundation::Clock::duration m_openRetryInterval = foundation::seconds(1);
};

}  // namespace vardausb
