// A bound for a test's wait on other processes (a program starting, answering or quitting) that
// a loaded machine does not run out. It counts only the time in which a processor this test may
// use sat idle: time in which the awaited program could have run. On a quiet machine that is real
// time; on a saturated one it moves slowly, and the wait lasts as long as the work takes there. A
// program that is stuck (waiting for something that never comes) leaves the processors idle, so
// the bound still ends its wait; a real-time cap of kRealTimeFactor times the bound ends it on a
// machine that never has time to spare.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace kavro::test {

class SpareTimeBound {
 public:
  static constexpr int kRealTimeFactor = 15;

  explicit SpareTimeBound(std::chrono::milliseconds bound);

  // Whether the machine had `bound` to spare since the start (or the last restart).
  bool expired() const;
  // The awaited program made progress: the bound starts again.
  void restart();
  // How long a poll() may wait before the bound is looked at again (milliseconds).
  int pollSliceMs() const;

 private:
  std::chrono::milliseconds m_bound;
  std::chrono::steady_clock::time_point m_realStart;
  std::vector<uint64_t> m_idleAtStart;  // idle ticks of each processor this test may use
};

}  // namespace kavro::test
