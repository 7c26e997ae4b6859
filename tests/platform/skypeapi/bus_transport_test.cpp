// SkypeAPI against the program skypesim, two processes on one session bus (the real clock).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/simulators/skype/SkypeTestSupport.h"
#include "tests/support/TestEnvironment.h"

using foundation::RunLoop;
using kavro::test::ChildProcess;
using kavro::test::PrivateSessionBus;
using kavro::test::RecordingDelegate;
using skypeapi::SkypeAPI;

namespace {

class SkypeBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    ASSERT_TRUE(bus.running()) << "cannot start a dbus-daemon";
    const auto home = kavro::test::TestEnvironment::home();
    logPath = (home / "skypesim.log").string();
    scenarioPath = (home / "scenario.txt").string();
    kavro::test::writeFile(scenarioPath,
                           "CURRENTUSERHANDLE carol\n"
                           "USER bob FULLNAME Bob Jones\n"
                           "USER u0 FULLNAME Name 0\nUSER u1 FULLNAME Name 1\nUSER u2 FULLNAME Name 2\n"
                           "USER u3 FULLNAME Name 3\nUSER u4 FULLNAME Name 4\nUSER u5 FULLNAME Name 5\n"
                           "delay-attach 0.3\n");
    SkypeAPI::setSkypeDelegate(&delegate);
  }

  std::unique_ptr<ChildProcess> startSimulator() {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{SKYPESIM_PROGRAM, "--log", logPath, "--scenario", scenarioPath});
  }
  bool runUntil(const std::function<bool()>& pred, double seconds = 20) {
    return RunLoop::current().runUntil(pred, foundation::seconds(seconds));
  }
  // Starts skypesim and attaches to it.
  std::unique_ptr<ChildProcess> startAndAttach() {
    auto sim = startSimulator();
    EXPECT_TRUE(runUntil([&] { return delegate.has("available"); }));
    SkypeAPI::connect();
    EXPECT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
    return sim;
  }

  // First member: the bus outlives everything that talks on it.
  kavro::test::PrivateSessionBus bus;
  RecordingDelegate delegate;
  std::string logPath, scenarioPath;
};

TEST_F(SkypeBusTest, AttachInvokeAndNotifyBetweenProcesses) {
  EXPECT_FALSE(SkypeAPI::isSkypeAvailable());
  auto sim = startSimulator();
  ASSERT_TRUE(runUntil([&] { return delegate.has("available"); }));
  EXPECT_TRUE(SkypeAPI::isSkypeAvailable());

  SkypeAPI::connect();
  // The attach waits 0.3 s in the simulator; a command meanwhile is answered, not held up.
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("PING"), "ERROR 68 Access denied");
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify USERSTATUS ONLINE"); }));

  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET USER bob FULLNAME"), "USER bob FULLNAME Bob Jones");
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("SET MUTE ON"), "MUTE ON");
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify MUTE ON"); }));
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"available", "attach 1", "notify CONNSTATUS ONLINE",
                                      "notify CURRENTUSERHANDLE carol", "notify USERSTATUS ONLINE", "notify MUTE ON"}));
  EXPECT_FALSE(delegate.calledOnOtherThread);

  EXPECT_EQ(sim->terminate(), 0);  // SIGTERM: a clean exit
  auto log = kavro::test::readLines(logPath);
  // PING and the attach travel on different paths of the client; they may cross.
  ASSERT_GE(log.size(), 2u);
  if (log[0] == "< NAME Kavro Test") std::swap(log[0], log[1]);
  EXPECT_EQ(log,
            (std::vector<std::string>{"< PING", "< NAME Kavro Test", "> CONNSTATUS ONLINE",
                                      "> CURRENTUSERHANDLE carol", "> USERSTATUS ONLINE", "< GET USER bob FULLNAME",
                                      "< SET MUTE ON", "> MUTE ON"}));
}

TEST_F(SkypeBusTest, SimulatorGoingAwayAndComingBackReachesTheDelegate) {
  auto sim = startAndAttach();
  EXPECT_EQ(sim->terminate(), 0);
  ASSERT_TRUE(runUntil([&] { return delegate.has("unavailable"); }));
  EXPECT_FALSE(SkypeAPI::isSkypeAvailable());
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), std::nullopt);

  sim = startSimulator();
  ASSERT_TRUE(runUntil([&] { return delegate.count("available") == 2; }));
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.count("attach 1") == 2; }));
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), "MUTE OFF");
}

TEST_F(SkypeBusTest, ConcurrentCommandsEachGetTheirOwnReply) {
  auto sim = startAndAttach();
  constexpr int kThreads = 6, kEach = 40;
  std::atomic<int> wrong{0};
  {
    std::vector<foundation::Thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &wrong] {
        // Each thread asks for a name whose answer is its own.
        const std::string n = std::to_string(t);
        for (int i = 0; i < kEach; ++i) {
          if (SkypeAPI::sendSkypeCommand("GET USER u" + n + " FULLNAME") != "USER u" + n + " FULLNAME Name " + n) ++wrong;
          if (SkypeAPI::sendSkypeCommand("PING") != "PONG") ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SkypeBusTest, NotifyFromAnotherProgramIsRefused) {
  auto sim = startAndAttach();
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify USERSTATUS ONLINE"); }));
  // Whoever is not the owner of com.Skype.API cannot pass a notification off as the client's.
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(connection, nullptr);
  const std::string us = g_dbus_connection_get_unique_name(connection);
  g_object_unref(connection);
  ChildProcess impostor({"/usr/bin/gdbus", "call", "--session", "--dest", us, "--object-path", "/com/Skype/Client",
                         "--method", "com.Skype.API.Client.Notify", "CALL 1 STATUS RINGING"});
  EXPECT_NE(impostor.wait(), 0);
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("SET MUTE ON"), "MUTE ON");
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify MUTE ON"); }));
  EXPECT_FALSE(delegate.has("notify CALL 1 STATUS RINGING"));
}

}  // namespace
