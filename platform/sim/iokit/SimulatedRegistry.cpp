#include "platform/sim/iokit/SimulatedRegistry.h"

#include <mutex>

#include "platform/foundation/ProcessReset.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/IORegistry.h"
#include "platform/iokit/PowerConnection.h"

namespace sim {

using foundation::Value;
using iokit::IORegistry;

namespace {

struct SleepState {
  std::mutex lock;
  bool goingToSleep = false;
  bool asleep = false;
  intptr_t notice = 0;
  foundation::Clock::time_point deadline;
};

SleepState& sleepState() {
  static SleepState* state = [] {
    auto* s = new SleepState;
    foundation::addResetHook([s] {
      std::lock_guard<std::mutex> guard(s->lock);
      s->goingToSleep = s->asleep = false;
      s->notice = 0;
    });
    return s;
  }();
  return *state;
}

}  // namespace

iokit::Service SimulatedRegistry::addService(const std::string& className, foundation::Dictionary properties,
                                             const iokit::Service& parent, std::vector<std::string> superclasses) {
  std::vector<std::string> classes{className};
  classes.insert(classes.end(), superclasses.begin(), superclasses.end());
  classes.push_back("IOService");
  return IORegistry::shared().publish(std::move(classes), std::move(properties), parent);
}

std::shared_ptr<HIDDevice> SimulatedRegistry::plugHIDDevice(foundation::Dictionary properties, const iokit::Service& parent) {
  std::shared_ptr<HIDDevice> device(new HIDDevice);
  iokit::Service service =
      IORegistry::shared().publish({iokit::kIOHIDDeviceClass, "IOService"}, std::move(properties), parent, device);
  device->m_ref = service.ref();
  return device;
}

Value SimulatedRegistry::element(uint32_t type, uint32_t usagePage, uint32_t usage, uint32_t cookie, uint32_t sizeBits,
                                 foundation::Array children) {
  foundation::Dictionary element{{iokit::kIOHIDElementTypeKey, Value(type)},
                            {"UsagePage", Value(usagePage)},
                            {"Usage", Value(usage)},
                            {iokit::kIOHIDElementCookieKey, Value(cookie)},
                            {iokit::kIOHIDElementSizeKey, Value(sizeBits)}};
  if (!children.empty()) element[iokit::kIOHIDElementKey] = Value(std::move(children));
  return Value(std::move(element));
}

void SimulatedRegistry::unplug(const iokit::Service& service) { IORegistry::shared().terminate(service); }

void SimulatedRegistry::setProperty(const iokit::Service& service, const std::string& key, Value value) {
  IORegistry::shared().setProperty(service, key, std::move(value));
}

void SimulatedRegistry::sendInterestMessage(const iokit::Service& service, uint32_t messageType, intptr_t argument) {
  IORegistry::shared().messageClients(service, messageType, argument);
}

void SimulatedRegistry::setAvailable(bool available) { IORegistry::shared().setAvailable(available); }

int32_t SimulatedRegistry::referenceCount(uint32_t ref) { return IORegistry::shared().referenceCount(ref); }
int64_t SimulatedRegistry::heldReferences() { return IORegistry::shared().heldReferences(); }
size_t SimulatedRegistry::notificationCount() { return IORegistry::shared().notificationCount(); }
size_t SimulatedRegistry::entryCount() { return IORegistry::shared().entryCount(); }

void SimulatedRegistry::failPowerRegistrations(iokit::IOReturn status) {
  iokit::RootDomain::shared().failRegistrations(status);
}

intptr_t SimulatedRegistry::sendPowerMessage(uint32_t messageType) {
  return iokit::RootDomain::shared().broadcast(messageType);
}

int SimulatedRegistry::pendingPowerAcknowledgements(intptr_t argument) {
  return iokit::RootDomain::shared().pendingAcknowledgements(argument);
}

void SimulatedRegistry::systemWillSleep(foundation::Clock::duration acknowledgementTimeout) {
  auto& state = sleepState();
  std::lock_guard lock(state.lock);
  state.goingToSleep = true;
  state.asleep = false;
  state.deadline = foundation::Clock::now() + acknowledgementTimeout;
  state.notice = iokit::RootDomain::shared().broadcast(iokit::kIOMessageSystemWillSleep);
}

bool SimulatedRegistry::hasSlept() {
  auto& state = sleepState();
  std::lock_guard lock(state.lock);
  if (state.goingToSleep && (iokit::RootDomain::shared().pendingAcknowledgements(state.notice) == 0 ||
                             foundation::Clock::now() >= state.deadline)) {
    state.goingToSleep = false;
    state.asleep = true;
  }
  return state.asleep;
}

void SimulatedRegistry::systemWillWake() { iokit::RootDomain::shared().broadcast(iokit::kIOMessageSystemWillPowerOn); }

void SimulatedRegistry::systemHasPoweredOn() {
  {
    auto& state = sleepState();
    std::lock_guard lock(state.lock);
    state.goingToSleep = false;
    state.asleep = false;
  }
  iokit::RootDomain::shared().broadcast(iokit::kIOMessageSystemHasPoweredOn);
}

}  // namespace sim
