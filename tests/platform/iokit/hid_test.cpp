/*
 * Drives a HID client interface against a simulated device and follows data both ways: reports and
 * element events from the device to a callback or a queue, and reports, element values and
 * transactions from the client to the device's output record. The fixture gives each test its own
 * device and an interface that is not open yet. Reports and element access need open() first; a
 * queue must also be created, given elements and started before it keeps events. Time is virtual,
 * so time-outs and time stamps can be compared exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/HIDOutputTransaction.h"
#include "platform/iokit/HIDQueue.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using namespace iokit;
using foundation::Value;
using foundation::Clock;
using foundation::RunLoop;
using sim::SimulatedRegistry;
using Bytes = std::vector<uint8_t>;

namespace {

// Cookie 1 belongs to the collection; 99 and 1234 in the tests are cookies the device does not
// have.
constexpr uint32_t kInputCookie = 3, kOutputCookie = 4, kSecondOutputCookie = 5;

// A consumer-page device: a collection holding one input and two output elements.
std::shared_ptr<sim::HIDDevice> plugPhone() {
  using E = SimulatedRegistry;
  // These sit one level down, inside the collection, so finding an element by its cookie has to
  // reach below the top-level list.
  foundation::Array inner{E::element(kIOHIDElementTypeInput_Misc, 12, 0, kInputCookie, 64),
                     E::element(kIOHIDElementTypeOutput, 12, 0, kOutputCookie, 64),
                     E::element(kIOHIDElementTypeOutput, 12, 0, kSecondOutputCookie, 64)};
  foundation::Array elements{E::element(kIOHIDElementTypeCollection, 12, 1, 1, 0, inner)};
  return SimulatedRegistry::plugHIDDevice({{"VendorID", 0x1234},
                                           {"ProductID", 0x0304},
                                           {"Product", "Test Phone"},
                                           {"LocationID", 0x1A000000},
                                           {"Elements", Value(elements)}});
}

class HID : public testing::Test {
 protected:
  void SetUp() override {
    // The transaction test compares a time stamp with the clock's epoch, so it needs virtual time
    // that starts from zero for each test.
    Clock::useVirtual();
    device = plugPhone();
    // Starts as an error, so the success asserted below must have been written by create().
    IOReturn status = kIOReturnError;
    hid = HIDDeviceInterface::create(device->service(), &status);
    ASSERT_EQ(status, kIOReturnSuccess);
    ASSERT_TRUE(hid);
  }

  // The hardware side of a test: it sends input, scripts failures and records output, while hid is
  // the client side.
  std::shared_ptr<sim::HIDDevice> device;
  std::shared_ptr<HIDDeviceInterface> hid;
};

}  // namespace

TEST_F(HID, InterfaceExistsOnlyForHIDDevicesThatAreStillThere) {
  IOReturn status = kIOReturnSuccess;
  EXPECT_FALSE(HIDDeviceInterface::create(SimulatedRegistry::addService("IOUSBDevice", {}), &status));
  EXPECT_EQ(status, kIOReturnUnsupported);
  // Taken before the unplug, because the handle outlives the device and create() must notice that
  // nothing is behind it any more.
  Service held = device->service();
  device->unplug();
  EXPECT_FALSE(HIDDeviceInterface::create(held, &status));
  EXPECT_EQ(status, kIOReturnNoDevice);
}

TEST_F(HID, InterruptReportsAreCopiedIntoTheCallersBufferOnTheRunLoop) {
  std::array<uint8_t, 4> buffer{};
  std::vector<std::pair<IOReturn, Bytes>> received;
  // The bytes are copied out at once, since each report lands in the same buffer. Only the first
  // size bytes belong to the current one.
  hid->setInterruptReportHandlerCallback(buffer.data(), buffer.size(), [&](IOReturn result, uint32_t size) {
    received.emplace_back(result, Bytes(buffer.begin(), buffer.begin() + size));
  });
  hid->scheduleWithRunLoop(RunLoop::currentShared());
  device->sendInputReport({9, 9});  // not open yet: lost
  ASSERT_EQ(hid->open(), kIOReturnSuccess);

  device->sendInputReport({1, 2, 3});
  device->sendInputReport({1, 2, 3, 4, 5, 6});  // longer than the buffer: cut
  EXPECT_TRUE(received.empty()) << "delivered on the loop, not on the sender's thread";
  // Touches only what is sent from here on: the two reports already waiting still arrive as
  // successes, and {7} arrives as an error with size 0.
  device->failNextReads(kIOReturnError);
  device->sendInputReport({7});
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(received, (std::vector<std::pair<IOReturn, Bytes>>{
                          {kIOReturnSuccess, {1, 2, 3}}, {kIOReturnSuccess, {1, 2, 3, 4}}, {kIOReturnError, {}}}));

  // A report already on its way when the interface closes is dropped.
  device->sendInputReport({8});
  hid->close();
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(received.size(), 3u);
}

TEST_F(HID, OpenHonoursSeizingAndScriptedResults) {
  auto other = HIDDeviceInterface::create(device->service());
  // Exclusion works both ways: a seized device refuses a plain open, and a plain open by one
  // client makes another client's seize fail.
  ASSERT_EQ(hid->open(kIOHIDOptionsTypeSeizeDevice), kIOReturnSuccess);
  EXPECT_EQ(other->open(), kIOReturnExclusiveAccess);
  hid->close();
  ASSERT_EQ(other->open(), kIOReturnSuccess);
  EXPECT_EQ(hid->open(kIOHIDOptionsTypeSeizeDevice), kIOReturnExclusiveAccess) << "another client has it open";
  other.reset();  // destruction closes
  // Zero also shows that the refused seize by hid left no client behind.
  EXPECT_EQ(device->openClients(), 0);

  // Each open uses up one scripted result; the third finds none left and opens normally.
  device->scriptOpenResults({kIOReturnExclusiveAccess, kIOReturnError});
  EXPECT_EQ(hid->open(), kIOReturnExclusiveAccess);
  EXPECT_EQ(hid->open(), kIOReturnError);
  EXPECT_EQ(hid->open(), kIOReturnSuccess);
  // The three are the seize by hid, the plain open by the other client and the last open above.
  EXPECT_EQ(device->opens(), 3) << "failed opens are not counted";
}

TEST_F(HID, QueueKeepsEventsOfItsElementsUpToItsDepth) {
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  auto queue = hid->allocQueue();
  ASSERT_EQ(queue->create(0, 2), kIOReturnSuccess);
  EXPECT_EQ(queue->addElement(99), kIOReturnBadArgument);
  ASSERT_EQ(queue->addElement(kInputCookie), kIOReturnSuccess);
  device->sendElementEvent(kInputCookie, 1);  // not started: lost
  ASSERT_EQ(hid->startAllQueues(), kIOReturnSuccess);

  // The queue has room for two. This event and the eight-byte one fill it, the output event takes
  // no place, and only the last one counts as dropped; the event lost before the start does not.
  device->sendElementEvent(kInputCookie, 0x04030201);
  device->sendElementEvent(kOutputCookie, 5);  // not on the queue
  device->sendElementEvent(kInputCookie, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  device->sendElementEvent(kInputCookie, 3);  // the queue is full
  EXPECT_EQ(queue->droppedEvents(), 1u);

  HIDEvent event;
  device->failNextReads(kIOReturnError);
  EXPECT_EQ(queue->getNextEvent(event), kIOReturnError);
  ASSERT_EQ(queue->getNextEvent(event), kIOReturnSuccess) << "a failed read leaves the event waiting";
  EXPECT_EQ(event.elementCookie, kInputCookie);
  EXPECT_EQ(event.type, uint32_t(kIOHIDElementTypeInput_Misc));
  EXPECT_EQ(event.value, 0x04030201);
  ASSERT_EQ(queue->getNextEvent(event), kIOReturnSuccess);
  // An event sent as bytes is read from longValue, one sent as a number from value.
  EXPECT_EQ(event.longValue, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  // A marker: both waiting events have been read, so the next call must fail and leave 77 in
  // place.
  event.elementCookie = 77;
  EXPECT_EQ(queue->getNextEvent(event), kIOReturnUnderrun);
  EXPECT_EQ(event.elementCookie, 77u) << "nothing waiting leaves the event untouched";
}

TEST_F(HID, QueueCalloutTellsOfEveryEventQueuedAndOnlyOfThose) {
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  auto queue = hid->allocQueue();
  ASSERT_EQ(queue->create(0, 2), kIOReturnSuccess);
  ASSERT_EQ(queue->addElement(kInputCookie), kIOReturnSuccess);
  int told = 0;
  // No run loop runs in this test, so the callout has to come before sendElementEvent() returns,
  // unlike interrupt reports, which wait for the loop.
  queue->setEventCallout([&] { ++told; });
  device->sendElementEvent(kInputCookie, 1);  // not started: lost
  EXPECT_EQ(told, 0);

  ASSERT_EQ(hid->startAllQueues(), kIOReturnSuccess);
  device->sendElementEvent(kInputCookie, 2);
  device->sendElementEvent(kOutputCookie, 5);  // not on the queue
  device->sendElementEvent(kInputCookie, 3);
  device->sendElementEvent(kInputCookie, 4);  // the queue is full
  // Values 2 and 3 were queued and told. The 5 belongs to an element not on the queue and the 4
  // found both places taken, so neither counts.
  EXPECT_EQ(told, 2);

  HIDEvent event;
  // Takes value 2 out to free a place; without that the event sent below would be dropped and the
  // last check could not find it.
  ASSERT_EQ(queue->getNextEvent(event), kIOReturnSuccess);
  queue->setEventCallout({});
  device->sendElementEvent(kInputCookie, 5);
  EXPECT_EQ(told, 2) << "a cleared callout is not called";
  ASSERT_EQ(queue->getNextEvent(event), kIOReturnSuccess);
  ASSERT_EQ(queue->getNextEvent(event), kIOReturnSuccess);
  EXPECT_EQ(event.value, 5) << "the event is queued all the same";
}

TEST_F(HID, AnEventReachesEveryQueueOfEveryOpenClientWhole) {
  // More clients, and more queues on one of them, than the fan-out holds without a list.
  std::vector<std::shared_ptr<HIDDeviceInterface>> clients{hid};
  while (clients.size() < 6) clients.push_back(HIDDeviceInterface::create(device->service()));
  std::vector<std::shared_ptr<HIDQueue>> queues;
  for (const auto& client : clients) {
    ASSERT_EQ(client->open(), kIOReturnSuccess);
    // Five queues for hid and one for each of the other five clients make ten.
    for (int i = 0; i < (client == hid ? 5 : 1); ++i) {
      auto queue = client->allocQueue();
      ASSERT_EQ(queue->create(0, 4), kIOReturnSuccess);
      ASSERT_EQ(queue->addElement(kInputCookie), kIOReturnSuccess);
      ASSERT_EQ(queue->start(), kIOReturnSuccess);
      queues.push_back(queue);
    }
  }
  device->sendElementEvent(kInputCookie, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  for (size_t i = 0; i < queues.size(); ++i) {
    // A fresh event each round, so a value left from the previous queue cannot pass for this
    // one's.
    HIDEvent event;
    ASSERT_EQ(queues[i]->getNextEvent(event), kIOReturnSuccess) << "queue " << i;
    EXPECT_EQ(event.longValue, (Bytes{1, 2, 3, 4, 5, 6, 7, 8})) << "queue " << i;
    EXPECT_EQ(event.type, uint32_t(kIOHIDElementTypeInput_Misc)) << "queue " << i;
  }
}

TEST_F(HID, TransactionCommitsTheValuesSetInElementOrder) {
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  auto transaction = hid->allocOutputTransaction();
  ASSERT_EQ(transaction->create(), kIOReturnSuccess);
  ASSERT_EQ(transaction->addElement(kOutputCookie), kIOReturnSuccess);
  ASSERT_EQ(transaction->addElement(kSecondOutputCookie), kIOReturnSuccess);
  HIDEvent wide, narrow;
  wide.longValue = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22};
  narrow.value = 0x0102;
  // The input element was not added to the transaction, so it takes no value for it.
  EXPECT_EQ(transaction->setElementValue(kInputCookie, narrow), kIOReturnBadArgument);
  // Set in the reverse of the element order on purpose: the reports must still come out as cookie
  // 4, then cookie 5.
  ASSERT_EQ(transaction->setElementValue(kSecondOutputCookie, narrow), kIOReturnSuccess);
  ASSERT_EQ(transaction->setElementValue(kOutputCookie, wide), kIOReturnSuccess);
  // Puts time between setting and committing; the stamp of 1.5 seconds below shows that a report
  // is timed by its commit.
  Clock::sleepFor(foundation::seconds(1.5));
  ASSERT_EQ(transaction->commit({}), kIOReturnSuccess);
  // A commit uses up the values set, so the second succeeds with nothing to send and the count
  // stays at two.
  ASSERT_EQ(transaction->commit({}), kIOReturnSuccess) << "nothing new: nothing sent";

  auto out = device->outputReports();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, sim::HIDDevice::OutputKind::Transaction);
  EXPECT_EQ(out[0].cookie, kOutputCookie);
  EXPECT_EQ(out[0].data, wide.longValue);
  EXPECT_EQ(out[1].cookie, kSecondOutputCookie);
  // A plain number goes out as four bytes, low byte first: 0x0102 becomes 02 01 00 00.
  EXPECT_EQ(out[1].data, (Bytes{0x02, 0x01, 0, 0}));
  EXPECT_EQ(out[0].time.time_since_epoch(), foundation::seconds(1.5));
}

TEST_F(HID, ElementValuesAreReadAndWrittenByCookie) {
  HIDEvent event;
  EXPECT_EQ(hid->getElementValue(kInputCookie, event), kIOReturnNotOpen);
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  device->setCurrentValue(kInputCookie, 42);
  ASSERT_EQ(hid->getElementValue(kInputCookie, event), kIOReturnSuccess);
  EXPECT_EQ(event.value, 42);
  EXPECT_EQ(hid->getElementValue(1234, event), kIOReturnBadArgument);
  // The scripted code comes back as it is, although the device is still plugged in.
  device->failNextReads(kIOReturnNoDevice);
  EXPECT_EQ(hid->getElementValue(kInputCookie, event), kIOReturnNoDevice);

  event.value = 7;
  ASSERT_EQ(hid->setElementValue(kOutputCookie, event), kIOReturnSuccess);
  // A value set directly on the interface goes out at once, with no commit.
  ASSERT_EQ(device->outputReports().size(), 1u);
  EXPECT_EQ(device->outputReports()[0].value, 7);
}

TEST_F(HID, ReportsFromSeveralThreadsAllArriveWhole) {
  ASSERT_EQ(hid->open(), kIOReturnSuccess);
  constexpr int kThreads = 4, kReports = 200;
  {
    // The inner scope destroys the threads before anything is counted; the count relies on their
    // having finished by then.
    std::vector<foundation::Thread> senders;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it while the threads run.
      senders.emplace_back([&, t] {
        for (int i = 0; i < kReports; ++i) {
          // Sixteen copies of the thread's number: mixed reports show as unequal bytes, and the
          // first byte names the sender.
          const Bytes report(16, uint8_t(t));
          ASSERT_EQ(hid->setReport(HIDReportType::Output, 0, report.data(), report.size(), foundation::seconds(0.1)),
                    kIOReturnSuccess);
        }
      });
    }
  }
  auto out = device->outputReports();
  ASSERT_EQ(out.size(), size_t(kThreads * kReports));
  std::array<int, kThreads> perThread{};
  for (const auto& report : out) {
    ASSERT_EQ(report.data.size(), 16u);
    ASSERT_EQ(report.data, Bytes(16, report.data[0])) << "bytes of two reports mixed";
    ++perThread.at(report.data[0]);
  }
  for (int n : perThread) EXPECT_EQ(n, kReports);
}

TEST_F(HID, SendsFailWhenScriptedStalledClosedOrUnplugged) {
  const Bytes report{1, 2};
  auto send = [&] {
    return hid->setReport(HIDReportType::Output, 0, report.data(), report.size(), foundation::seconds(0.1));
  };
  EXPECT_EQ(send(), kIOReturnNotOpen);
  ASSERT_EQ(hid->open(), kIOReturnSuccess);

  device->failNextSends(kIOReturnError, 2);
  EXPECT_EQ(send(), kIOReturnError);
  EXPECT_EQ(send(), kIOReturnError);
  EXPECT_EQ(send(), kIOReturnSuccess);

  device->setStalled(true);
  const auto before = Clock::now();
  EXPECT_EQ(send(), kIOReturnTimeout);
  EXPECT_EQ(Clock::now() - before, foundation::seconds(0.1)) << "waits out exactly its time-out";
  device->setStalled(false);
  // The one report is the send that followed the two scripted failures; failed and timed-out sends
  // leave no record.
  EXPECT_EQ(device->outputReports().size(), 1u);

  device->unplug();
  EXPECT_EQ(send(), kIOReturnNoDevice);
  // Closing succeeds even when the device has gone.
  EXPECT_EQ(hid->close(), kIOReturnSuccess);
}
