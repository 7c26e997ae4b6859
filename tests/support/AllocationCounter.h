// Counting the allocations of chosen threads, for the tests that prove a real-time path allocates
// nothing. A program that links kavro_test_allocations has malloc, its relatives and operator
// new counted; under a sanitizer, which brings its own allocator, the count comes from the
// sanitizer's allocation hook instead, so the same tests run in the sanitizer builds.
#pragma once

namespace kavro::test {

class AllocationCounter {
 public:
  // Counts what this thread allocates from now on (until stop), from zero.
  static void start();
  static void stop();
  // Whether this thread is counted.
  static bool counting();
  // Allocations of every counted thread since the last reset.
  static long count();
  static void reset();
};

// Counts the allocations of this thread while it lives.
struct CountedScope {
  CountedScope() {
    AllocationCounter::reset();
    AllocationCounter::start();
  }
  ~CountedScope() { AllocationCounter::stop(); }
};

}  // namespace kavro::test
