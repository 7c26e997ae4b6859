#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using namespace iokit;
using foundation::Clock;
using foundation::RunLoop;
using sim::SimulatedRegistry;
using Bytes = std::vector<uint8_t>;

// The shape a handset model takes: it answers each report the host sends with an input report.
TEST(SimulatedHIDDevice, OutputHandlerLetsAFirmwareModelAnswer) {
  Clock::useVirtual();
  auto device = SimulatedRegistry::plugHIDDevice({{"Product", "Echo"}});
  device->setOutputHandler([&](const sim::HIDDevice::OutputReport& out) {
    Bytes answer = out.data;
    answer.insert(answer.begin(), 0xA5);
    device->sendInputReport(answer);
  });
  auto hid = HIDDeviceInterface::create(device->service());
  std::array<uint8_t, 8> buffer{};
  Bytes answer;
  hid->setInterruptReportHandlerCallback(buffer.data(), buffer.size(),
                                         [&](IOReturn, uint32_t size) { answer.assign(buffer.begin(), buffer.begin() + size); });
  hid->scheduleWithRunLoop(RunLoop::currentShared());
  ASSERT_EQ(hid->open(), kIOReturnSuccess);

  // A device-side thread waits for the host's report on the virtual clock.
  bool seen = false;
  foundation::Thread watcher([&] { seen = device->waitForOutputReports(1, foundation::seconds(5)); });
  Clock::sleepFor(foundation::seconds(2));
  const Bytes report{1, 2, 3};
  ASSERT_EQ(hid->setReport(HIDReportType::Output, 0, report.data(), report.size(), foundation::seconds(0.1)),
            kIOReturnSuccess);
  watcher.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(device->outputReports().at(0).time.time_since_epoch(), foundation::seconds(2));
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(answer, (Bytes{0xA5, 1, 2, 3}));
}
