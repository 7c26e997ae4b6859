// The simulated I/O registry: what tests, the demo and the handset simulators use to plug and
// unplug devices, send service messages and system power notices, and count the references and
// notifications that clients still hold. The product code sees only platform/iokit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/iokit/IOReturn.h"
#include "platform/iokit/Service.h"
#include "platform/foundation/Value.h"
#include "platform/sim/iokit/HIDDevice.h"

namespace sim {

class SimulatedRegistry {
 public:
  // A plain service (a USB device, say) of the class, also conforming to `superclasses` and
  // "IOService", under `parent` or at the root.
  static iokit::Service addService(const std::string& className, foundation::Dictionary properties,
                                   const iokit::Service& parent = {}, std::vector<std::string> superclasses = {});
  // An "IOHIDDevice" with these properties ("VendorID", "ProductID", "LocationID", "Product",
  // "PrimaryUsagePage", "PrimaryUsage", "Elements", ...).
  static std::shared_ptr<HIDDevice> plugHIDDevice(foundation::Dictionary properties,
                                                  const iokit::Service& parent = {});
  // One element description of an "Elements" array; a collection holds its own "Elements".
  static foundation::Value element(uint32_t type, uint32_t usagePage, uint32_t usage, uint32_t cookie,
                              uint32_t sizeBits = 8, foundation::Array children = {});
  // Terminates the service and everything below it.
  static void unplug(const iokit::Service& service);
  static void setProperty(const iokit::Service& service, const std::string& key, foundation::Value value);
  static void sendInterestMessage(const iokit::Service& service, uint32_t messageType, intptr_t argument = 0);
  // An unavailable registry gives no notification port.
  static void setAvailable(bool available);

  static int32_t referenceCount(uint32_t ref);
  static int64_t heldReferences();
  static size_t notificationCount();
  static size_t entryCount();

  // System power. Power registrations fail with `status` until called again with success.
  static void failPowerRegistrations(iokit::IOReturn status = iokit::kIOReturnError);
  // Any power message; answers its argument.
  static intptr_t sendPowerMessage(uint32_t messageType);
  static int pendingPowerAcknowledgements(intptr_t argument);
  // The system goes to sleep: kIOMessageSystemWillSleep, and it has slept once every client
  // has acknowledged, or at the latest after `acknowledgementTimeout`.
  static void systemWillSleep(foundation::Clock::duration acknowledgementTimeout = foundation::seconds(30));
  static bool hasSlept();
  // Waking: kIOMessageSystemWillPowerOn, then kIOMessageSystemHasPoweredOn.
  static void systemWillWake();
  static void systemHasPoweredOn();
};

}  // namespace sim
