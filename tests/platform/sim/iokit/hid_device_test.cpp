#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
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

// A device the host talks to for weeks (a simulated handset inside a resident program) keeps only
// the latest outputs, oldest first.
TEST(SimulatedHIDDevice, KeepsTheLatestOutputsOnly) {
  Clock::useVirtual();
  auto device = SimulatedRegistry::plugHIDDevice({{"Product", "Chatty"}});
  auto hid = HIDDeviceInterface::create(device->service());
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  const size_t sent = sim::HIDDevice::kKeptOutputs + 100;
  for (size_t i = 0; i < sent; ++i) {
    const Bytes report{uint8_t(i), uint8_t(i >> 8)};
    ASSERT_EQ(hid->setReport(HIDReportType::Output, 0, report.data(), report.size(), foundation::seconds(0.1)),
              kIOReturnSuccess);
  }
  const auto kept = device->outputReports();
  ASSERT_EQ(kept.size(), sim::HIDDevice::kKeptOutputs);
  EXPECT_EQ(kept.front().data, (Bytes{100, 0}));
  EXPECT_EQ(kept.back().data, (Bytes{uint8_t(sent - 1), uint8_t((sent - 1) >> 8)}));
}

// A firmware model may be inside its handler on a sending thread when the device is unplugged or
// the model lets go of it: that waits until the handler has returned, and no handler runs after.
TEST(SimulatedHIDDevice, UnpluggingWaitsForARunningOutputHandler) {
  Clock::useVirtual();
  struct Case {
    const char* name;
    std::function<void(sim::HIDDevice&, const iokit::Service& usb)> letGo;
  };
  const Case cases[] = {
      {"device unplugged", [](sim::HIDDevice& d, const iokit::Service&) { d.unplug(); }},
      {"its USB device unplugged", [](sim::HIDDevice&, const iokit::Service& usb) { SimulatedRegistry::unplug(usb); }},
      {"handler removed", [](sim::HIDDevice& d, const iokit::Service&) { d.setOutputHandler(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto usb = SimulatedRegistry::addService("IOUSBDevice", {{"Product", "Slow"}});
    auto device = SimulatedRegistry::plugHIDDevice({{"Product", "Slow"}}, usb);
    auto hid = HIDDeviceInterface::create(device->service());
    ASSERT_EQ(hid->open(), kIOReturnSuccess);

    std::mutex lock;
    foundation::Condition changed;
    std::vector<std::string> events;
    bool letGo = false;
    int calls = 0;
    device->setOutputHandler([&](const sim::HIDDevice::OutputReport&) {
      std::unique_lock<std::mutex> guard(lock);
      ++calls;
      events.push_back("handler in");
      changed.notifyAll();
      // Long enough for the letting go to finish if it did not wait for us.
      changed.waitFor(guard, foundation::seconds(1), [&] { return letGo; });
      events.push_back(letGo ? "handler still running after the device was let go" : "handler out");
    });
    const Bytes report{1};
    foundation::Thread sender([&] { hid->setReport(HIDReportType::Output, 0, report.data(), 1, foundation::seconds(0.1)); });
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return !events.empty(); });
    }
    c.letGo(*device, usb);
    {
      std::lock_guard<std::mutex> guard(lock);
      letGo = true;
      events.push_back("let go");
      changed.notifyAll();
    }
    sender.join();
    EXPECT_EQ(events, (std::vector<std::string>{"handler in", "handler out", "let go"}));
    hid->setReport(HIDReportType::Output, 0, report.data(), 1, foundation::seconds(0.1));
    EXPECT_EQ(calls, 1);
    hid.reset();
    SimulatedRegistry::unplug(usb);
  }
}
