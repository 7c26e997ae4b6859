#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"

using namespace foundation;
using namespace std::chrono_literals;

class VirtualClock : public testing::Test {
 protected:
  void SetUp() override { Clock::useVirtual(); }
};

TEST_F(VirtualClock, SleepJumpsStraightToTheDeadline) {
  const auto start = Clock::now();
  const auto wallStart = Clock::wallNow();
  Clock::sleepFor(seconds(12.5));
  EXPECT_EQ(Clock::now() - start, seconds(12.5));
  EXPECT_EQ(Clock::wallNow() - wallStart, std::chrono::milliseconds(12500));
}

TEST_F(VirtualClock, ThreadsWakeInDeadlineOrderAndTimeStandsStillWhileOneRuns) {
  std::mutex m;
  std::vector<std::pair<int, Clock::time_point>> events;
  const auto start = Clock::now();
  {
    std::vector<Thread> threads;
    for (int i : {3, 1, 2}) {
      threads.emplace_back([&, i] {
        Clock::sleepFor(seconds(i * 0.01));
        std::lock_guard<std::mutex> g(m);
        events.emplace_back(i, Clock::now());
      });
    }
  }  // joined
  ASSERT_EQ(events.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(events[k].first, int(k + 1));
    EXPECT_EQ(events[k].second - start, seconds((k + 1) * 0.01));
  }
  // The joiner got its place back when the last thread ended: the clock did not run on.
  EXPECT_EQ(Clock::now() - start, seconds(0.03));
}

TEST_F(VirtualClock, ConditionIsNotifiedBeforeItsTimeOutOrTimesOutExactly) {
  std::mutex m;
  Condition changed;
  bool ready = false;
  Thread producer([&] {
    Clock::sleepFor(seconds(1));
    std::lock_guard<std::mutex> g(m);
    ready = true;
    changed.notifyAll();
  });
  const auto start = Clock::now();
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(changed.waitFor(lock, seconds(8), [&] { return ready; }));
  EXPECT_EQ(Clock::now() - start, seconds(1));

  EXPECT_FALSE(changed.waitFor(lock, seconds(2)));
  EXPECT_EQ(Clock::now() - start, seconds(3));
  lock.unlock();
}

TEST_F(VirtualClock, WaitsWithoutDeadlineLetOthersAdvance) {
  // The main thread waits untimed; the clock must still advance for the sleeping worker.
  std::mutex m;
  Condition changed;
  int stage = 0;
  Thread worker([&] {
    for (int i = 0; i < 12; ++i) Clock::sleepFor(seconds(1));
    std::lock_guard<std::mutex> g(m);
    stage = 1;
    changed.notifyOne();
  });
  const auto start = Clock::now();
  std::unique_lock<std::mutex> lock(m);
  changed.wait(lock, [&] { return stage == 1; });
  EXPECT_EQ(Clock::now() - start, seconds(12));
}

TEST_F(VirtualClock, ANoticeForLaterWakesTheWaitersThenAndNotBefore) {
  // One waiter without a deadline, one whose own deadline comes first; then a notice for the
  // past, which wakes at once.
  std::mutex m;
  Condition changed;
  bool noticed = false;
  std::vector<std::pair<int, Clock::time_point>> woken;
  const auto start = Clock::now();
  Thread untimed([&] {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock, [&] { return noticed; });
    woken.emplace_back(1, Clock::now());
  });
  Thread earlier([&] {
    std::unique_lock<std::mutex> lock(m);
    changed.waitUntil(lock, start + seconds(2));
    woken.emplace_back(2, Clock::now());
  });
  Clock::sleepFor(seconds(1));
  {
    std::lock_guard<std::mutex> g(m);
    noticed = true;
    changed.notifyAllAt(start + seconds(5));
  }
  untimed.join();
  earlier.join();
  ASSERT_EQ(woken.size(), 2u);
  EXPECT_EQ(woken[0], std::make_pair(2, start + seconds(2)));
  EXPECT_EQ(woken[1], std::make_pair(1, start + seconds(5)));

  Thread late([&] {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock);
    woken.emplace_back(3, Clock::now());
  });
  Clock::sleepFor(seconds(1));
  {
    std::lock_guard<std::mutex> g(m);
    changed.notifyAllAt(start);
  }
  late.join();
  ASSERT_EQ(woken.size(), 3u);
  EXPECT_EQ(woken[2], std::make_pair(3, start + seconds(6)));
}

TEST_F(VirtualClock, EveryThreadDueAtOneStepWakesThen) {
  // More sleepers due at the same moment than a waker signals in one go after its lock.
  constexpr int kThreads = 40;
  std::mutex m;
  std::vector<Clock::time_point> woken;
  const auto start = Clock::now();
  {
    std::vector<Thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        Clock::sleepUntil(start + seconds(3));
        std::lock_guard<std::mutex> g(m);
        woken.push_back(Clock::now());
      });
    }
  }
  EXPECT_EQ(woken, std::vector<Clock::time_point>(kThreads, start + seconds(3)));
  EXPECT_EQ(Clock::now() - start, seconds(3));
}

TEST_F(VirtualClock, HandOffsBetweenThreadsLoseNoWakeUp) {
  // Two threads hand a turn back and forth, each pausing before it hands over: every wake-up,
  // whether from a notice or from a clock step, must reach its thread, whose waiter lives only
  // for that one wait.
  constexpr int kTurns = 2000;
  std::mutex m;
  Condition changed;
  int turn = 0;
  bool lost = false;
  auto player = [&](int parity) {
    std::unique_lock<std::mutex> lock(m);
    while (turn < kTurns) {
      if (!changed.waitFor(lock, seconds(10), [&] { return turn % 2 == parity || turn >= kTurns; })) {
        lost = true;
        return;
      }
      if (turn >= kTurns) return;
      lock.unlock();
      Clock::sleepFor(std::chrono::microseconds(100 + 50 * parity));
      lock.lock();
      ++turn;
      changed.notifyAll();
    }
  };
  const auto start = Clock::now();
  {
    Thread even([&] { player(0); });
    Thread odd([&] { player(1); });
  }
  EXPECT_FALSE(lost);
  EXPECT_EQ(turn, kTurns);
  EXPECT_EQ(Clock::now() - start, (kTurns / 2) * (std::chrono::microseconds(100) + std::chrono::microseconds(150)));
}

TEST(RealClock, ConditionTimesOutOnTheMonotonicClock) {
  std::mutex m;
  Condition c;
  std::unique_lock<std::mutex> lock(m);
  const auto start = Clock::now();
  EXPECT_FALSE(c.waitFor(lock, std::chrono::milliseconds(5)));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5));
  EXPECT_FALSE(Clock::isVirtual());
}
