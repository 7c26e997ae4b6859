// The doorbell a real-time thread rings for a worker: a ring is never lost, whether it comes
// before the wait, during it or not at all, on the system's clock (a futex) and on the virtual one.
#include "platform/foundation/Doorbell.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

namespace {

using foundation::Clock;
using foundation::Doorbell;

TEST(Doorbell, ARingBeforeOrDuringTheWaitWakesItAndNoRingLetsTheDeadlinePass) {
  for (bool virtualClock : {false, true}) {
    SCOPED_TRACE(virtualClock ? "virtual clock" : "system clock");
    if (virtualClock) Clock::useVirtual();
    Doorbell bell;
    bell.ring();
    EXPECT_TRUE(bell.waitUntil(Clock::now() + std::chrono::hours(1)));  // rung before: at once
    EXPECT_FALSE(bell.waitUntil(Clock::now() + std::chrono::milliseconds(20)));  // not rung again
    // Rung by another thread, before or while the wait goes on: woken long before the deadline.
    foundation::Thread ringer([&] { bell.ring(); }, "ringer");
    EXPECT_TRUE(bell.waitUntil(Clock::now() + std::chrono::hours(1)));
    ringer.join();
    bell.ring();
    bell.ring();  // rings before one wait count once
    EXPECT_TRUE(bell.waitUntil(Clock::now()));
    EXPECT_FALSE(bell.waitUntil(Clock::now()));
  }
}

}  // namespace
