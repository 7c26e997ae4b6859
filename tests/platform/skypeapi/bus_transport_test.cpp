// SkypeAPI against the program skypesim, two processes on one session bus (the real clock).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SessionBus.h"
#include "platform/foundation/Thread.h"
#include "platform/skypeapi/DBusSkypeTransport.h"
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
  // Whoever is not the owner of com.Skype.API cannot pass a notification off as the client's: a
  // connection of another program calls Notify on every other connection of the bus, ours among
  // them, and none accepts it.
  GDBusConnection* impostor = foundation::connectToSessionBus(nullptr);
  ASSERT_NE(impostor, nullptr);
  const auto call = [&](const char* destination, const char* path, const char* interface, const char* method,
                        GVariant* arguments, GError** error) {
    return g_dbus_connection_call_sync(impostor, destination, path, interface, method, arguments, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
  };
  GVariant* owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         g_variant_new("(s)", "com.Skype.API"), nullptr);
  GVariant* names = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(names, nullptr);
  const gchar* client = nullptr;
  g_variant_get(owner, "(&s)", &client);
  int refused = 0, accepted = 0;
  GVariantIter* iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  for (const gchar* name = nullptr; g_variant_iter_next(iter, "&s", &name);) {
    if (name[0] != ':' || g_strcmp0(name, client) == 0 || g_strcmp0(name, g_dbus_connection_get_unique_name(impostor)) == 0)
      continue;
    GError* error = nullptr;
    GVariant* reply = call(name, "/com/Skype/Client", "com.Skype.API.Client", "Notify",
                           g_variant_new("(s)", "CALL 1 STATUS RINGING"), &error);
    if (reply) {
      ++accepted;
      g_variant_unref(reply);
    }
    if (error) {
      gchar* remote = g_dbus_error_get_remote_error(error);
      if (g_strcmp0(remote, "org.freedesktop.DBus.Error.AccessDenied") == 0) ++refused;
      g_free(remote);
      g_clear_error(&error);
    }
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  g_variant_unref(owner);
  g_dbus_connection_close_sync(impostor, nullptr, nullptr);
  g_object_unref(impostor);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(refused, 1) << "the console's connection refused it";
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("SET MUTE ON"), "MUTE ON");
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify MUTE ON"); }));
  EXPECT_FALSE(delegate.has("notify CALL 1 STATUS RINGING"));
}

// Test programs start a bus per test, one after another in one process. The process's shared
// connection stays the closed one to the last bus while anything still holds it: a transport
// opened on the next bus must talk on that bus, not on what is left of the last one.
TEST(SkypeBusTransport, OpensOnTheCurrentBusWhileTheSharedConnectionToTheLastIsHeld) {
  if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  auto last = std::make_unique<PrivateSessionBus>();
  ASSERT_TRUE(last->running());
  GDBusConnection* held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(held, nullptr);
  // GDBus ends a process whose shared connection closes; this one is to close while the test goes on.
  g_dbus_connection_set_exit_on_close(held, FALSE);
  last.reset();
  // The connection tells its own main context (the default one here) that it closed.
  bool late = false;
  const guint bound = g_timeout_add_seconds(
      20, [](gpointer data) { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &late);
  while (!g_dbus_connection_is_closed(held) && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(bound);
  ASSERT_TRUE(g_dbus_connection_is_closed(held)) << "the shared connection was to another bus";

  PrivateSessionBus current;
  ASSERT_TRUE(current.running());
  const auto log = (kavro::test::TestEnvironment::home() / "current-bus.log").string();
  ChildProcess sim({SKYPESIM_PROGRAM, "--log", log});
  skypeapi::DBusSkypeTransport transport;
  // The transport tells of the client on its own thread; the test's loop is woken to look.
  transport.open({.notification = {}, .availability = [](bool) { RunLoop::main().perform([] {}); }});
  EXPECT_TRUE(RunLoop::current().runUntil([&] { return transport.isSkypeAvailable(); }, foundation::seconds(20)));
  EXPECT_TRUE(transport.invoke("PING").has_value()) << "a reply over the current bus";
  transport.close();
  g_object_unref(held);
  EXPECT_EQ(sim.terminate(), 0);
}

}  // namespace
