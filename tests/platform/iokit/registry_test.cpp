#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/Service.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using namespace iokit;
using foundation::Dictionary;
using foundation::RunLoop;
using sim::SimulatedRegistry;

namespace {

Dictionary hidProperties(int vendor, int product, int64_t location, int usagePage = 12, int usage = 1) {
  return {{"VendorID", vendor},      {"ProductID", product},       {"LocationID", location},
          {"Product", "Test Phone"}, {"PrimaryUsagePage", usagePage}, {"PrimaryUsage", usage}};
}

// Drains an iterator into the services' numbers, as every client must to arm its notification.
std::vector<uint32_t> drain(Iterator& iterator) {
  // Only the numbers survive the loop: each handle ends with its iteration, so draining leaves no
  // reference behind to disturb the counts.
  std::vector<uint32_t> refs;
  while (Service s = iterator.next()) refs.push_back(s.ref());
  return refs;
}

// Gives each test a port scheduled on its own thread's run loop. Nothing is delivered until the
// test runs that loop, so several registry changes can be made first and their combined effect
// checked.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    port = NotificationPort::create();
    ASSERT_TRUE(port);
    port->scheduleOn(RunLoop::currentShared());
  }
  void runLoop() { RunLoop::current().runUntilIdle(); }

  // Shared so that a test can reset it early and see what becomes of messages still waiting in it.
  std::shared_ptr<NotificationPort> port;
};

}  // namespace

// Follows one iterator through its cycle: filled at registration, armed by a drain, fired once,
// left undrained, then drained and fired again.
TEST_F(Registry, FirstMatchStartsWithPresentServicesAndFiresOnlyOnceArmed) {
  auto present = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0304, 0x1A000000));
  SimulatedRegistry::addService("IOUSBDevice", {});  // another class: never matched

  std::vector<std::vector<uint32_t>> batches;
  bool drainInCallback = true;
  std::shared_ptr<Iterator> added;
  ASSERT_EQ(port->addMatchingNotification(kIOFirstMatchNotification, serviceMatching(kIOHIDDeviceClass),
                                          [&](Iterator& it) {
                                            batches.push_back(drainInCallback ? drain(it) : std::vector<uint32_t>{});
                                          },
                                          &added),
            kIOReturnSuccess);
  // Plugged before the first drain, so it joins the present device in the same iterator instead of
  // causing a callback.
  auto second = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0303, 0x1B000000));
  runLoop();
  EXPECT_TRUE(batches.empty()) << "not armed before the first drain";

  EXPECT_EQ(drain(*added), (std::vector<uint32_t>{present->ref(), second->ref()}));
  // The next callback now records an empty batch and leaves its iterator full, which keeps the
  // notification unarmed.
  drainInCallback = false;
  auto third = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0403, 0x1C000000));
  auto fourth = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0403, 0x1D000000));
  runLoop();
  ASSERT_EQ(batches.size(), 1u) << "an undrained iterator is not armed again";
  // Both devices waited in the iterator, in plug order. Emptying it here, outside the callback,
  // arms the notification again just as well, so the fifth device fires and becomes the second
  // batch.
  EXPECT_EQ(drain(*added), (std::vector<uint32_t>{third->ref(), fourth->ref()}));

  drainInCallback = true;
  auto fifth = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0403, 0x1E000000));
  runLoop();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], std::vector<uint32_t>{fifth->ref()});
}

// Every key in the matching dictionary has to agree with the same device. Page 12 with usage 2
// finds nothing, because the phone has 12 and 1 and the mouse has 1 and 2.
TEST_F(Registry, MatchingOnUsageAndIdentityKeys) {
  auto phone = SimulatedRegistry::plugHIDDevice(hidProperties(0x1234, 0x0304, 1, 12, 1));
  auto mouse = SimulatedRegistry::plugHIDDevice(hidProperties(0x046D, 0xC077, 2, 1, 2));
  struct Case {
    Dictionary extra;
    std::vector<uint32_t> expected;
  } cases[] = {
      {{}, {phone->ref(), mouse->ref()}},
      {{{"PrimaryUsagePage", 12}}, {phone->ref()}},
      {{{"PrimaryUsagePage", 12}, {"PrimaryUsage", 2}}, {}},
      {{{"PrimaryUsagePage", 1}, {"PrimaryUsage", 2}}, {mouse->ref()}},
      {{{"VendorID", 0x1234}, {"ProductID", 0x0304}}, {phone->ref()}},
      {{{"VendorID", 0x1234}, {"ProductID", 0x0303}}, {}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so keys from one case cannot narrow the next.
    Dictionary matching = serviceMatching(kIOHIDDeviceClass);
    matching.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(drain(*getMatchingServices(matching)), c.expected);
  }
  EXPECT_EQ(drain(*getMatchingServices(serviceMatching("IOService"))).size(), 2u) << "superclasses match too";
}

TEST_F(Registry, NotificationsRunOnTheRegisteringThreadsLoopWhenPluggedElsewhere) {
  std::shared_ptr<Iterator> added;
  // A default id stands for no thread, which lets it double as the sign that nothing was delivered
  // yet.
  std::thread::id deliveredOn;
  port->addMatchingNotification(kIOFirstMatchNotification, serviceMatching(kIOHIDDeviceClass),
                                [&](Iterator& it) {
                                  deliveredOn = std::this_thread::get_id();
                                  drain(it);
                                },
                                &added);
  drain(*added);
  std::shared_ptr<sim::HIDDevice> device;
  foundation::Thread plugger([&] { device = SimulatedRegistry::plugHIDDevice(hidProperties(1, 2, 3)); });
  // Joining first makes the assignment to device complete, and proves that delivery does not
  // depend on the plugging thread still running.
  plugger.join();
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return deliveredOn != std::thread::id(); }, foundation::seconds(1)));
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(Registry, UnplugTerminatesChildrenFirstAndKeepsPropertiesForHolders) {
  Service usb = SimulatedRegistry::addService("IOUSBDevice", {{"LocationID", 0x1A100000}});
  auto hid = SimulatedRegistry::plugHIDDevice(hidProperties(1, 2, 0x1A100000), usb);
  EXPECT_EQ(hid->service().parent(), usb);
  ASSERT_EQ(usb.children().size(), 1u);

  std::vector<std::string> events;
  std::shared_ptr<Iterator> removed;
  // IOService is a superclass of both entries, so one notification reports the HID device and its
  // USB parent and shows their order.
  port->addMatchingNotification(kIOTerminatedNotification, serviceMatching("IOService"),
                                [&](Iterator& it) {
                                  while (Service s = it.next()) {
                                    events.push_back("terminated " + s.className() + " at " +
                                                     std::to_string(s.property("LocationID").integerValue()));
                                  }
                                },
                                &removed);
  // Nothing has terminated yet, but the drain is still needed to arm the notification.
  EXPECT_TRUE(drain(*removed).empty());
  std::shared_ptr<Notification> interest;
  ASSERT_EQ(port->addInterestNotification(
                hid->service(), kIOGeneralInterest,
                [&](const Service& s, uint32_t type, intptr_t) {
                  events.push_back((type == kIOMessageServiceIsTerminated ? "interest terminated " : "interest other ") +
                                   s.className());
                },
                &interest),
            kIOReturnSuccess);
  SimulatedRegistry::sendInterestMessage(hid->service(), kIOMessageServiceBusyStateChange);

  // Kept as a plain number, because a Service handle would hold the HID entry and the lookup after
  // the unplug would still find it.
  uint32_t hidRef = hid->ref();
  SimulatedRegistry::unplug(usb);
  runLoop();
  // The interest message comes before the matching notification, and the child before its parent.
  // The location is the decimal form of 0x1A100000, still readable after termination.
  EXPECT_EQ(events, (std::vector<std::string>{"interest other IOHIDDevice", "interest terminated IOHIDDevice",
                                              "terminated IOHIDDevice at 437256192",
                                              "terminated IOUSBDevice at 437256192"}));
  // We still hold the USB device: it is terminated but readable. The HID device is held by nobody.
  EXPECT_TRUE(usb.isTerminated());
  EXPECT_EQ(usb.property("LocationID").integerValue(), 0x1A100000);
  EXPECT_FALSE(Service::fromRef(hidRef));
  // This was the last handle on the USB entry, so the registry ends up empty.
  usb.release();
  EXPECT_EQ(SimulatedRegistry::entryCount(), 0u);
  // The number no longer resolves, so an empty service is passed and the registration is refused.
  EXPECT_EQ(port->addInterestNotification(Service::fromRef(hidRef), kIOGeneralInterest, {}, &interest),
            kIOReturnNoDevice);
}

TEST_F(Registry, ReferencesAreCountedPerHandleAndGivenBackWithIteratorsAndNotifications) {
  auto device = SimulatedRegistry::plugHIDDevice(hidProperties(1, 2, 3));
  const uint32_t ref = device->ref();
  // The simulated device object itself counts for nothing; only handles do.
  EXPECT_EQ(SimulatedRegistry::referenceCount(ref), 0);
  {
    Service a = Service::fromRef(ref);
    Service b = a;
    Service c = Service::fromRef(ref);
    EXPECT_EQ(a.ref(), ref) << "the number is stable";
    // The copy counts like a fresh lookup: a, b and c make three, and the end of the scope gives
    // all three back.
    EXPECT_EQ(SimulatedRegistry::referenceCount(ref), 3);
  }
  EXPECT_EQ(SimulatedRegistry::referenceCount(ref), 0);

  // An iterator holds one reference per service it has not handed out yet.
  std::shared_ptr<Iterator> added;
  port->addMatchingNotification(kIOFirstMatchNotification, serviceMatching(kIOHIDDeviceClass), {}, &added);
  std::shared_ptr<Notification> interest;
  port->addInterestNotification(Service::fromRef(ref), kIOGeneralInterest, {}, &interest);
  // The one reference belongs to the undrained iterator. The temporary handle is gone, and the
  // interest notification holds none on its service.
  EXPECT_EQ(SimulatedRegistry::heldReferences(), 1);
  EXPECT_EQ(SimulatedRegistry::notificationCount(), 2u);
  interest->remove();
  // Dropping the iterator gives back its reference and also ends its matching notification.
  added.reset();
  EXPECT_EQ(SimulatedRegistry::heldReferences(), 0);
  EXPECT_EQ(SimulatedRegistry::notificationCount(), 0u);

  // Messages already posted to a port that is then destroyed are not delivered.
  int calls = 0;
  port->addInterestNotification(Service::fromRef(ref), kIOGeneralInterest,
                                [&](const Service&, uint32_t, intptr_t) { ++calls; }, &interest);
  device->unplug();
  // The order matters: the unplug has posted its message, but the loop has not run, so the port
  // dies with the message pending. The message must neither arrive nor leave a reference held.
  port.reset();
  runLoop();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(SimulatedRegistry::heldReferences(), 0);
}

TEST_F(Registry, PortDeliversOnlyOnceScheduledAndNotWhenTheRegistryIsUnreachable) {
  auto unscheduled = NotificationPort::create();
  std::shared_ptr<Iterator> added;
  int calls = 0;
  unscheduled->addMatchingNotification(kIOFirstMatchNotification, serviceMatching(kIOHIDDeviceClass),
                                       [&](Iterator& it) {
                                         ++calls;
                                         drain(it);
                                       },
                                       &added);
  // Arms the notification, so that the missing callback below can only come from the port not
  // being scheduled.
  drain(*added);
  auto device = SimulatedRegistry::plugHIDDevice(hidProperties(1, 2, 3));
  runLoop();
  EXPECT_EQ(calls, 0);
  // The message waited in the port and is delivered once a loop is attached, without another plug.
  unscheduled->scheduleOn(RunLoop::currentShared());
  runLoop();
  EXPECT_EQ(calls, 1);

  // Comes last, since no new port can be created from here on.
  SimulatedRegistry::setAvailable(false);
  EXPECT_EQ(NotificationPort::create(), nullptr);
}
