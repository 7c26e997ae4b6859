// The distributed notification center on a session bus of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "tests/support/ProcessSupport.h"

using foundation::DistributedNotificationCenter;
using foundation::RunLoop;
using kavro::test::ChildProcess;
using UserInfo = DistributedNotificationCenter::UserInfo;

namespace {

struct Received {
  std::string name, object;
  UserInfo userInfo;
  std::thread::id thread;
  bool operator==(const Received&) const = default;
};

class DistributedNotificationCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    ASSERT_TRUE(bus.running()) << "cannot start a dbus-daemon";
    ASSERT_TRUE(center().isConnected());
  }
  static DistributedNotificationCenter& center() { return DistributedNotificationCenter::defaultCenter(); }
  // Observes `name` on the calling thread into `into`.
  static void observe(const void* observer, const std::string& name, std::vector<Received>& into) {
    center().addObserver(observer, name, [&into](const std::string& n, const std::string& o, const UserInfo& u) {
      into.push_back({n, o, u, std::this_thread::get_id()});
    });
  }
  static bool runUntil(const std::function<bool()>& pred) {
    return RunLoop::current().runUntil(pred, foundation::seconds(20));
  }

  kavro::test::PrivateSessionBus bus;
};

TEST_F(DistributedNotificationCenterTest, EveryObserverGetsEveryPostOnceOnItsOwnLoop) {
  std::vector<Received> named, all, onWorker;
  int a = 0, b = 0, c = 0;
  observe(&a, "KavroTest.Command", named);
  observe(&b, "", all);

  // An observer added on another thread hears on that thread's loop. (The worker tells the main
  // loop through the loop itself, so that the main thread wakes up for it.)
  std::thread::id workerId;
  bool workerReady = false, workerDone = false;
  foundation::Thread worker([&] {
    workerId = std::this_thread::get_id();
    observe(&c, "KavroTest.Command", onWorker);
    RunLoop::main().perform([&] { workerReady = true; });
    RunLoop::current().runUntil([&] { return !onWorker.empty(); }, foundation::seconds(20));
    RunLoop::main().perform([&] { workerDone = true; });
  });
  ASSERT_TRUE(runUntil([&] { return workerReady; }));

  const UserInfo info{{"message", "SET STATUS RECORD"}, {"bytes", "caf\xc3\xa9 \xff"}};
  center().post("KavroTest.Command", "", info);
  center().post("KavroTest.Other", "someone");
  ASSERT_TRUE(runUntil([&] { return all.size() == 2; }));
  ASSERT_TRUE(runUntil([&] { return workerDone; }));
  worker.join();

  const auto main = std::this_thread::get_id();
  // Not valid UTF-8: the bad byte arrives as U+FFFD instead of failing the post.
  const UserInfo repaired{{"message", "SET STATUS RECORD"}, {"bytes", "caf\xc3\xa9 \xef\xbf\xbd"}};
  EXPECT_EQ(named, (std::vector<Received>{{"KavroTest.Command", "", repaired, main}}));
  EXPECT_EQ(all, (std::vector<Received>{{"KavroTest.Command", "", repaired, main},
                                        {"KavroTest.Other", "someone", {}, main}}));
  EXPECT_EQ(onWorker, (std::vector<Received>{{"KavroTest.Command", "", repaired, workerId}}));
}

TEST_F(DistributedNotificationCenterTest, RemovedObserverHearsNothingMore) {
  std::vector<Received> removed, sentinel;
  int x = 0, y = 0;
  observe(&x, "KavroTest.Gone", removed);
  observe(&y, "KavroTest.Sentinel", sentinel);
  center().post("KavroTest.Gone");
  // The signal may well have arrived already and be waiting in the loop; it must not be delivered.
  center().removeObserver(&x);
  center().post("KavroTest.Gone");
  center().post("KavroTest.Sentinel");
  ASSERT_TRUE(runUntil([&] { return !sentinel.empty(); }));
  RunLoop::current().runUntilIdle();
  EXPECT_TRUE(removed.empty());
}

TEST_F(DistributedNotificationCenterTest, SpeaksWithOtherProcesses) {
  std::vector<Received> fromTool, ready, pong;
  int a = 0;
  observe(&a, "KavroTest.FromTool", fromTool);
  observe(&a, "KavroTest.Ready", ready);
  observe(&a, "KavroTest.Pong", pong);

  // Any bus tool can post, in the signal's documented form.
  ChildProcess tool({"/usr/bin/gdbus", "emit", "--session", "--object-path", "/com/kavro/DistributedNotificationCenter",
                     "--signal", "com.kavro.DistributedNotificationCenter.Notification", "KavroTest.FromTool", "recorder",
                     "{'message': 'STATUS RECORDING'}"});
  EXPECT_EQ(tool.wait(), 0);
  ASSERT_TRUE(runUntil([&] { return !fromTool.empty(); }));
  EXPECT_EQ(fromTool[0].object, "recorder");
  EXPECT_EQ(fromTool[0].userInfo, (UserInfo{{"message", "STATUS RECORDING"}}));

  // Another process of ours hears our post and answers it (see the helper below).
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  setenv("KAVRO_DNC_ECHO", "1", 1);
  ChildProcess echo({self, "--gtest_filter=DistributedNotificationCenterHelper.Echo"});
  unsetenv("KAVRO_DNC_ECHO");
  ASSERT_TRUE(runUntil([&] { return !ready.empty(); }));
  center().post("KavroTest.Ping", "control center", {{"message", "GET STATUS"}});
  ASSERT_TRUE(runUntil([&] { return !pong.empty(); }));
  EXPECT_EQ(pong[0].object, "control center");
  EXPECT_EQ(pong[0].userInfo, (UserInfo{{"message", "GET STATUS"}}));
  EXPECT_EQ(echo.wait(), 0);
}

// The center's bus thread reaches the bus in real time, outside the virtual clock. A start-up on
// the virtual clock that makes the center (a controller's, in a test) finds the clock where it
// was: the other threads' time-outs do not pass meanwhile, however long the machine takes.
TEST(DistributedNotificationCenterStart, VirtualTimeStandsStillWhileTheBusThreadStarts) {
  std::optional<kavro::test::PrivateSessionBus> bus;
  if (kavro::test::hasSessionBus()) bus.emplace();
  foundation::Clock::useVirtual();
  std::atomic<bool> stop{false};
  // A thread that rests on the clock a millisecond at a time, as a handset's poller does.
  foundation::Thread poller(
      [&] {
        while (!stop) foundation::Clock::sleepFor(std::chrono::milliseconds(1));
      },
      "poller");
  const auto before = foundation::Clock::now();
  DistributedNotificationCenter::defaultCenter();
  const auto passed = foundation::Clock::now() - before;
  stop = true;
  poller.join();
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(passed).count(), 0);
}

// Not a test of its own: the other process of SpeaksWithOtherProcesses. It answers one
// "KavroTest.Ping" with a "KavroTest.Pong" of the same object and user info.
TEST(DistributedNotificationCenterHelper, Echo) {
  if (!std::getenv("KAVRO_DNC_ECHO")) GTEST_SKIP() << "runs only as the helper process of another test";
  auto& center = DistributedNotificationCenter::defaultCenter();
  bool answered = false;
  center.addObserver(&answered, "KavroTest.Ping",
                     [&](const std::string&, const std::string& object, const UserInfo& userInfo) {
                       center.post("KavroTest.Pong", object, userInfo);
                       answered = true;
                     });
  center.post("KavroTest.Ready");
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return answered; }, foundation::seconds(20)));
}

}  // namespace
