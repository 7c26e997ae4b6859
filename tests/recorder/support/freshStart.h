// What every in-process recorder test starts from: local time in UTC, the virtual clock, the
// main run loop, and an empty recording folder in the test's home.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace recorder::test {

// Returns the test's home.
inline std::filesystem::path freshStart() {
  setenv("TZ", "UTC", 1);
  tzset();
  foundation::Clock::useVirtual();
  foundation::RunLoop::main();
  const std::filesystem::path home = kavro::test::TestEnvironment::home();
  // Tests that run one after the other in one process start from an empty recording folder.
  std::filesystem::remove_all(home / "Documents");
  return home;
}

}  // namespace recorder::test
