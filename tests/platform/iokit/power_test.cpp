/*
 * Plays system sleep and wake through the simulated registry and checks what registered clients
 * are told and when the system counts as asleep. Messages travel through each client's
 * notification port, which connect() schedules on the current run loop, so the loop must run
 * before the recorded messages are looked at. Sleep goes ahead once the clients asked have
 * acknowledged or left, or when the time-out passes on the virtual clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/PowerConnection.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

using namespace iokit;
using foundation::Clock;
using foundation::RunLoop;
using foundation::RunLoopMode;
using sim::SimulatedRegistry;

namespace {

class Power : public testing::Test {
 protected:
  void SetUp() override { Clock::useVirtual(); }

  // A client that records every message and, when told to, acknowledges the sleep questions.
  std::shared_ptr<PowerConnection> connect(std::vector<uint32_t>& messages, bool acknowledge) {
    // The callback needs the connection to acknowledge, yet the connection exists only after
    // registration, so the holder is filled in afterwards. It is weak so that the callback does
    // not keep its own connection alive.
    auto holder = std::make_shared<std::weak_ptr<PowerConnection>>();
    // The vector is captured by reference, so callers declare it before the client and it outlives
    // the connection.
    auto connection = PowerConnection::registerForSystemPower([&messages, acknowledge, holder](uint32_t type, intptr_t arg) {
      messages.push_back(type);
      auto self = holder->lock();
      if (self && acknowledge && (type == kIOMessageSystemWillSleep || type == kIOMessageCanSystemSleep)) {
        EXPECT_EQ(self->allowPowerChange(arg), kIOReturnSuccess);
      }
    });
    *holder = connection;
    connection->notificationPort()->scheduleOn(RunLoop::currentShared(), RunLoopMode::Common);
    return connection;
  }
};

}  // namespace

TEST_F(Power, SleepWaitsForEveryAcknowledgementAndWakeFollowsInOrder) {
  std::vector<uint32_t> messages, quiet;
  auto client = connect(messages, true);
  auto late = connect(quiet, false);

  SimulatedRegistry::systemWillSleep();
  RunLoop::current().runUntilIdle(RunLoopMode::Modal);  // common-mode source: delivered inside a modal run
  ASSERT_EQ(messages, std::vector<uint32_t>{kIOMessageSystemWillSleep});
  EXPECT_FALSE(SimulatedRegistry::hasSlept()) << "one client has not acknowledged";
  // Leaving takes effect at once: the sleep completes without another run of the loop.
  late->deregister();
  EXPECT_TRUE(SimulatedRegistry::hasSlept()) << "a client that leaves holds nothing up";

  SimulatedRegistry::systemWillWake();
  SimulatedRegistry::systemHasPoweredOn();
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(messages, (std::vector<uint32_t>{kIOMessageSystemWillSleep, kIOMessageSystemWillPowerOn,
                                             kIOMessageSystemHasPoweredOn}));
  // This client left before the wake, so the sleep message is all it saw.
  EXPECT_EQ(quiet, std::vector<uint32_t>{kIOMessageSystemWillSleep});
  EXPECT_FALSE(SimulatedRegistry::hasSlept());
}

TEST_F(Power, UnacknowledgedSleepGoesAheadAfterTheTimeOut) {
  std::vector<uint32_t> messages;
  auto client = connect(messages, false);
  SimulatedRegistry::systemWillSleep(foundation::seconds(30));
  RunLoop::current().runUntilIdle();
  // Stops just short of the 30 seconds; the 0.1 that follows completes them.
  Clock::sleepFor(foundation::seconds(29.9));
  EXPECT_FALSE(SimulatedRegistry::hasSlept());
  Clock::sleepFor(foundation::seconds(0.1));
  EXPECT_TRUE(SimulatedRegistry::hasSlept());
}

TEST_F(Power, AcknowledgementsMustNameAWaitingMessage) {
  std::vector<uint32_t> messages;
  auto client = connect(messages, false);
  // Each send returns the value a client hands back to allowPowerChange(). The loop is not run
  // here, so an acknowledgement is awaited from the moment of sending, not from delivery.
  const intptr_t question = SimulatedRegistry::sendPowerMessage(kIOMessageCanSystemSleep);
  const intptr_t notice = SimulatedRegistry::sendPowerMessage(kIOMessageSystemHasPoweredOn);
  EXPECT_EQ(SimulatedRegistry::pendingPowerAcknowledgements(question), 1);
  EXPECT_EQ(client->allowPowerChange(notice), kIOReturnBadArgument) << "a notice asks nothing";
  EXPECT_EQ(client->allowPowerChange(question), kIOReturnSuccess);
  EXPECT_EQ(client->allowPowerChange(question), kIOReturnBadArgument) << "only once";
  EXPECT_EQ(SimulatedRegistry::pendingPowerAcknowledgements(question), 0);
}

TEST_F(Power, RegistrationCanBeRefused) {
  SimulatedRegistry::failPowerRegistrations(kIOReturnNotReady);
  IOReturn status = kIOReturnSuccess;
  EXPECT_FALSE(PowerConnection::registerForSystemPower([](uint32_t, intptr_t) {}, &status));
  EXPECT_EQ(status, kIOReturnNotReady);
  // Setting the scripted result back to success ends the refusals, and the same call then gives a
  // connection.
  SimulatedRegistry::failPowerRegistrations(kIOReturnSuccess);
  EXPECT_TRUE(PowerConnection::registerForSystemPower([](uint32_t, intptr_t) {}, &status));
}
