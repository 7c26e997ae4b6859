// Sleep and wake from logind's signal on a bus of the test's own: the power notices, the delay
// lock let go only after every client has done its sleep work, a signal from anybody but logind
// ignored; and the control center stopping and restarting its routing around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/iokit/NotificationPort.h"
#include "platform/iokit/PowerConnection.h"
#include "platform/linux/iokit/LogindPower.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"
#include "simulators/handsets/vd40800chip/VD40800Handset.h"
#include "tests/controlcenter/core/ScriptedSkype.h"
#include "tests/platform/linux/iokit/FakeLogind.h"
#include "tests/support/ProcessSupport.h"

using namespace kavro::test;
using foundation::seconds;

namespace {

// A dbus-daemon of the test's own standing in for the system bus.
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    m_sessionBefore = session ? session : "";
    m_bus = std::make_unique<PrivateSessionBus>();
    m_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBefore.c_str(), 1);
  }
  bool running() const { return m_bus->running(); }
  const std::string& address() const { return m_address; }

 private:
  std::string m_sessionBefore, m_address;
  std::unique_ptr<PrivateSessionBus> m_bus;
};

class LogindSleep : public testing::Test {
 protected:
  void SetUp() override {
    if (!hasSessionBus()) GTEST_SKIP() << "no D-Bus here";
    ASSERT_TRUE(bus.running());
    logind = std::make_unique<FakeLogind>(bus.address());
  }
  bool eventually(const std::function<bool()>& pred, foundation::Clock::duration limit = seconds(10)) {
    auto tick = foundation::Timer::make(seconds(0.005), true, [](foundation::Timer&) {});
    loop.addTimer(tick);
    const bool held = loop.runUntil(pred, limit);
    tick->invalidate();
    return held;
  }

  PrivateSystemBus bus;
  std::unique_ptr<FakeLogind> logind;
  foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace

// Without KAVRO_HOST the process's power notices come from logind (the first registration makes
// the choice).
TEST_F(LogindSleep, LockLetGoOnlyOnceEveryClientHasAcknowledged) {
  std::vector<uint32_t> messages;
  intptr_t sleepNotice = 0;
  std::shared_ptr<iokit::PowerConnection> client = iokit::PowerConnection::registerForSystemPower([&](uint32_t m, intptr_t a) {
    messages.push_back(m);
    if (m == iokit::kIOMessageSystemWillSleep) sleepNotice = a;
  });
  client->notificationPort()->scheduleOn(foundation::RunLoop::mainShared());
  ASSERT_TRUE(eventually([&] { return logind->heldLocks() == 1; }));
  EXPECT_EQ(logind->inhibitRequests(), (std::vector<std::string>{"sleep delay"}));

  // Anybody else's signal changes nothing.
  logind->spoofPrepareForSleep(true);
  loop.runFor(seconds(0.3));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(logind->heldLocks(), 1);

  logind->prepareForSleep(true);
  ASSERT_TRUE(eventually([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<uint32_t>{iokit::kIOMessageSystemWillSleep}));
  loop.runFor(seconds(0.2));
  EXPECT_EQ(logind->heldLocks(), 1);  // the client is still at its sleep work
  ASSERT_EQ(client->allowPowerChange(sleepNotice), iokit::kIOReturnSuccess);
  ASSERT_TRUE(eventually([&] { return logind->heldLocks() == 0; }));

  messages.clear();
  logind->prepareForSleep(false);
  ASSERT_TRUE(eventually([&] { return messages.size() == 2 && logind->heldLocks() == 1; }));
  EXPECT_EQ(messages, (std::vector<uint32_t>{iokit::kIOMessageSystemWillPowerOn, iokit::kIOMessageSystemHasPoweredOn}));
  EXPECT_EQ(logind->locksGiven(), 2);  // a new lock for the next sleep
}

TEST_F(LogindSleep, ClientThatNeverAnswersHoldsTheLockOnlyUntilTheTimeOut) {
  // The simulated registry is the process's choice here; this watcher is the only one.
  setenv("KAVRO_HOST", "simulated", 1);
  auto power = linuxiokit::LogindPower::start(seconds(0.3));
  ASSERT_TRUE(power->isConnected() && power->holdsInhibitor());
  auto client = iokit::PowerConnection::registerForSystemPower([](uint32_t, intptr_t) {});
  client->notificationPort()->scheduleOn(foundation::RunLoop::mainShared());
  logind->prepareForSleep(true);
  EXPECT_TRUE(eventually([&] { return logind->heldLocks() == 0; }, seconds(5)));
  EXPECT_FALSE(power->holdsInhibitor());
  unsetenv("KAVRO_HOST");
}

// The control center with a handset whose microphone and speaker are routed: at sleep both
// routings stop and the handset sleeps before the lock goes; at wake the handset wakes and both
// routings come back, one second apart.
TEST_F(LogindSleep, ControlCenterStopsRoutingBeforeTheLockGoesAndRestartsItInOrder) {
  skypeapi::SkypeAPI::setTransport(std::make_shared<ScriptedSkype>());
  screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
  auto audio = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  auto handset = handsets::makeHandset("Kite-1v2", 0x14100000);
  handset->plugIn();
  auto& chip = static_cast<handsets::VD40800Handset&>(*handset);
  auto controller = kro::KROControlCenter::create();  // its power registration brings logind in
  kro::KROAudioRouter& router = *controller->audioRouter();
  ASSERT_TRUE(eventually([&] {
    return router.isVrMicRouting() && router.isVrSpeakerRouting() && chip.keysEnabled() && logind->heldLocks() == 1;
  }));

  logind->prepareForSleep(true);
  ASSERT_TRUE(eventually([&] { return logind->heldLocks() == 0; }));
  // The lock went after the sleep work, which is all done by then.
  EXPECT_FALSE(router.isVrMicRouting());
  EXPECT_FALSE(router.isVrSpeakerRouting());
  EXPECT_FALSE(chip.keysEnabled());

  logind->prepareForSleep(false);
  const auto woke = foundation::Clock::now();
  foundation::Clock::time_point handsetAwake{}, micBack{}, speakerBack{};
  ASSERT_TRUE(eventually(
      [&] {
        const auto now = foundation::Clock::now();
        if (handsetAwake == foundation::Clock::time_point{} && chip.keysEnabled()) handsetAwake = now;
        if (micBack == foundation::Clock::time_point{} && router.isVrMicRouting()) micBack = now;
        if (speakerBack == foundation::Clock::time_point{} && router.isVrSpeakerRouting()) speakerBack = now;
        return speakerBack != foundation::Clock::time_point{};
      },
      seconds(10)));
  ASSERT_NE(handsetAwake, foundation::Clock::time_point{});
  ASSERT_NE(micBack, foundation::Clock::time_point{});
  EXPECT_LE(handsetAwake, micBack);
  // The wake's work holds the main thread through both one-second waits.
  EXPECT_GE(speakerBack - woke, seconds(1.9));
  EXPECT_TRUE(eventually([&] { return logind->heldLocks() == 1; }));
  controller.reset();
}
