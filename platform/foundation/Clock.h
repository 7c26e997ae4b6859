// The process clock. Every wait, timer, sleep and time stamp of the suite goes through it.
//
// Two modes:
//  - real: the monotonic system clock, and the system's local time for wall-clock stamps;
//  - virtual (tests): time stands still while any participating thread runs. When every
//    participating thread waits on the clock (a sleep, a timed or untimed Condition wait,
//    a run loop with nothing to do), the clock jumps to the earliest deadline and wakes
//    the threads due then. Code full of fixed delays thus runs deterministically and at once.
//
// A thread participates when it installed the virtual clock, or when it was started with
// foundation::Thread (see Thread.h) while the virtual clock was in force. Waits made by other
// threads still follow virtual time but do not hold the clock back or let it advance.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace foundation {

class Clock {
 public:
  // A chrono clock, so that code can write Clock::now() + std::chrono::milliseconds(20).
  using rep = int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static constexpr bool is_steady = true;

  // Monotonic time (virtual time in virtual mode). Starts near 0 in virtual mode.
  static time_point now();
  // Wall-clock time: the system time, or in virtual mode the virtual epoch plus elapsed time.
  static std::chrono::system_clock::time_point wallNow();
  // Seconds since 1970 as a double, convenient for Cocoa-style time stamps.
  static double wallSeconds();

  // Sleeps the calling thread (in virtual mode: until the clock reaches the deadline).
  static void sleepFor(duration d);
  static void sleepUntil(time_point deadline);

  // Switches the process to the virtual clock; the calling thread becomes a participant.
  // wallEpoch is what wallNow() reports at virtual time 0 (default: 2026-01-05 09:00:00 UTC).
  // Call before other threads use the clock.
  static void useVirtual(std::chrono::system_clock::time_point wallEpoch =
                             std::chrono::system_clock::time_point(std::chrono::seconds(1767603600)));
  static bool isVirtual();

  // How many participating threads are running (not waiting on the clock). Tests use it to
  // check that a thread they started has come to rest.
  static int activeParticipants();
};

// Seconds as a Clock duration: seconds(0.02) for 20 ms.
constexpr Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}
constexpr double toSeconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace foundation
