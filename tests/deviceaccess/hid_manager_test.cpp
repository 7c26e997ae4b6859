/*
 * Checks how P_HIDManager finds supported devices, reports arrivals and removals, and releases
 * what it holds. Registration answers with the devices already present; later changes come as
 * messages, which are delivered only when the registering thread runs its loop, so the tests run
 * the loop before looking at them. A subclass decides by vendor which devices count, and the
 * fixture collects the messages. The simulated registry's counters show whether references and
 * notifications have been given back.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "deviceaccess/Private/Sources/P_HIDManager/P_HIDManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using foundation::Clock;
using foundation::RunLoop;
using sim::SimulatedRegistry;
using vardausb::P_HIDManager;

namespace {

constexpr int kSupportedVendor = 0x1234;

// The default usage, page 12 and usage 1, is the pair most managers here are made with, so a
// device plugged without further arguments matches them.
std::shared_ptr<sim::HIDDevice> plug(int vendor, int product, int usagePage = 12, int usage = 1) {
  return SimulatedRegistry::plugHIDDevice({{"VendorID", vendor},
                                           {"ProductID", product},
                                           {"Product", "Phone"},
                                           {"PrimaryUsagePage", usagePage},
                                           {"PrimaryUsage", usage}});
}

// Decides on the vendor alone and records each question, so a test can see which property values
// the manager passed on. A null vendor does not match and counts as unsupported.
class VendorManager : public P_HIDManager {
 public:
  using P_HIDManager::P_HIDManager;
  bool isDeviceSupport(const foundation::Value& vendorID, const foundation::Value& productID) override {
    asked.push_back({vendorID, productID});
    return vendorID.integerValue() == kSupportedVendor;
  }
  std::vector<std::pair<foundation::Value, foundation::Value>> asked;
};

struct Message {
  std::vector<uint32_t> refs;
  uint8_t code;
  std::thread::id thread;
};

class Manager : public testing::Test {
 protected:
  void SetUp() override { Clock::useVirtual(); }

  // The callback holds a pointer to the fixture, so a manager must not outlive it; the managers
  // here are local to the test bodies. The refcon must come back as the int 7 given at
  // registration, since any_cast throws on another type.
  P_HIDManager::Selector recorder() {
    return [this](const std::any& refcon, const std::vector<uint32_t>& refs, uint8_t code) {
      EXPECT_EQ(std::any_cast<int>(refcon), 7);
      messages.push_back({refs, code, std::this_thread::get_id()});
    };
  }

  std::vector<Message> messages;
};

}  // namespace

TEST_F(Manager, ReportsPresentDevicesByResultAndLaterChangesOnTheRegisteringLoop) {
  auto present = plug(kSupportedVendor, 1);
  auto foreign = plug(0x9999, 1);
  VendorManager manager(12, 1);
  // The foreign device matches the usage but not the vendor, so it is missing from the result and
  // its reference must be released again.
  auto result = manager.registerDeviceNotification(recorder(), 7);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::vector<uint32_t>{present->ref()});
  RunLoop::current().runUntilIdle();
  EXPECT_TRUE(messages.empty()) << "devices present at registration come only with the result";
  EXPECT_EQ(SimulatedRegistry::referenceCount(foreign->ref()), 0) << "an unsupported device is not held";

  std::shared_ptr<sim::HIDDevice> arrived;
  // The device is plugged on another thread, which has ended before the loop runs. The message
  // must still carry this thread's id, because delivery belongs to the loop that registered.
  foundation::Thread([&] { arrived = plug(kSupportedVendor, 2); }).join();
  RunLoop::current().runUntilIdle();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].refs, std::vector<uint32_t>{arrived->ref()});
  EXPECT_EQ(messages[0].code, P_HIDManager::kDevicesAdded);
  EXPECT_EQ(messages[0].thread, std::this_thread::get_id());

  plug(0x9999, 2);
  RunLoop::current().runUntilIdle();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].refs.empty()) << "an arrival batch without supported devices is still reported";
  EXPECT_EQ(messages[1].code, P_HIDManager::kDevicesAdded);

  foundation::Thread([&] { arrived->unplug(); }).join();
  RunLoop::current().runUntilIdle();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].refs, std::vector<uint32_t>{arrived->ref()});
  EXPECT_EQ(messages[2].code, P_HIDManager::kDevicesRemoved);
  EXPECT_EQ(messages[2].thread, std::this_thread::get_id());
  // The removed device must also be gone from the manager's own list, not just be reported.
  EXPECT_EQ(manager.deviceRefs(), std::vector<uint32_t>{present->ref()});
}

TEST_F(Manager, MatchesThePrimaryUsageUnlessMadeForEveryDevice) {
  auto consumer = plug(kSupportedVendor, 1, 12, 1);
  auto mouse = plug(kSupportedVendor, 2, 1, 2);
  VendorManager consumers(12, 1);
  // Made without a usage pair, so the mouse matches as well. The vendor check still applies.
  VendorManager everything;
  EXPECT_EQ(*consumers.registerDeviceNotification(recorder(), 7), std::vector<uint32_t>{consumer->ref()});
  EXPECT_EQ(*everything.registerDeviceNotification(recorder(), 7),
            (std::vector<uint32_t>{consumer->ref(), mouse->ref()}));
}

TEST_F(Manager, ReleasingTheManagerGivesBackEveryReferenceAndNotification) {
  auto kept = plug(kSupportedVendor, 1);
  auto gone = plug(kSupportedVendor, 2);
  // Compared with the count before the manager existed, so the test does not depend on the
  // registry starting at zero.
  const size_t notificationsBefore = SimulatedRegistry::notificationCount();
  {
    VendorManager manager(12, 1);
    ASSERT_EQ(manager.registerDeviceNotification(recorder(), 7)->size(), 2u);
    EXPECT_EQ(SimulatedRegistry::referenceCount(kept->ref()), 1);
    // Unplugged while the manager is alive, so its reference has to be given back through the
    // removal path, whereas the other device's is given back when the manager is destroyed.
    gone->unplug();
    RunLoop::current().runUntilIdle();
    ASSERT_EQ(messages.size(), 1u);
  }
  // Gives anything still pending on the loop a chance to run before the counters are read.
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(SimulatedRegistry::heldReferences(), 0);
  EXPECT_EQ(SimulatedRegistry::notificationCount(), notificationsBefore);

  kept->unplug();
  plug(kSupportedVendor, 3);
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(messages.size(), 1u) << "nothing reaches the target once the manager is gone";
}

TEST_F(Manager, UnreachableRegistryGivesNoResult) {
  SimulatedRegistry::setAvailable(false);
  VendorManager manager(12, 1);
  // No value at all means the registry could not be reached. That differs from an empty list,
  // which means registration worked but found no supported device.
  EXPECT_FALSE(manager.registerDeviceNotification(recorder(), 7));
}

TEST_F(Manager, AMissingPropertyIsRetriedTwelveSecondsAndThenReadAsNull) {
  // Has no VendorID. The missing property alone accounts for the twelve seconds, as the ProductID
  // is there and adds no wait.
  SimulatedRegistry::plugHIDDevice({{"ProductID", 5}, {"PrimaryUsagePage", 12}, {"PrimaryUsage", 1}});
  VendorManager manager(12, 1);
  const auto before = Clock::now();
  EXPECT_TRUE(manager.registerDeviceNotification(recorder(), 7)->empty());
  EXPECT_EQ(Clock::now() - before, foundation::seconds(12));
  // The subclass is asked once, after the retries have run out, and not once for each attempt.
  ASSERT_EQ(manager.asked.size(), 1u);
  EXPECT_TRUE(manager.asked[0].first.isNull());
  EXPECT_EQ(manager.asked[0].second.integerValue(), 5);
}
