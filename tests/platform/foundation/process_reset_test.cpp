// What a test program's reset between two tests leaves behind: nothing of the first test that the
// second could see.
#include "platform/foundation/ProcessReset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

using foundation::Clock;
using foundation::seconds;

TEST(ProcessReset, TimersObserversAndOneTimeSetUpsStartOver) {
  Clock::useVirtual();
  int fired = 0, heard = 0, setUps = 0;
  foundation::RunLoop::main().addTimer(foundation::Timer::make(seconds(1), false, [&](foundation::Timer&) { ++fired; }));
  foundation::NotificationCenter::defaultCenter().addObserver(&heard, "Ping", [&](const foundation::Notification&) { ++heard; });
  static foundation::OncePerProcess once;
  once.call([&] { ++setUps; });

  foundation::resetProcessState();
  EXPECT_FALSE(Clock::isVirtual());
  EXPECT_EQ(foundation::RunLoop::main().timerCount(), 0u);
  foundation::NotificationCenter::defaultCenter().post("Ping");
  once.call([&] { ++setUps; });
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(setUps, 2);
  EXPECT_EQ(fired, 0);
}

// A thread of the first test that is still busy when the test ends, and ends only during the
// next test, leaves the next test's virtual clock as it found it.
TEST(ProcessReset, ALeftOverThreadDoesNotCountOnTheNextClock) {
  Clock::useVirtual();
  std::atomic<bool> go{false};
  foundation::Thread leftover([&] {
    while (!go) std::this_thread::yield();
  });

  foundation::resetProcessState();
  Clock::useVirtual();
  go = true;
  leftover.join();
  ASSERT_EQ(Clock::activeParticipants(), 1);
  const auto before = Clock::now();
  Clock::sleepFor(seconds(5));  // the clock jumps once this thread, the only one, waits
  EXPECT_EQ(Clock::now() - before, seconds(5));
}
