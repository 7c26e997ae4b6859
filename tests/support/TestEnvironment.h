#pragma once

#include <filesystem>

namespace kavro::test {

// A temporary home for one test (see TestMain.cpp): HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// KAVRO_ROOT and KAVRO_SESSION point into it while it lives; it is removed afterwards unless
// KAVRO_KEEP_TEST_HOME is set.
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  static const std::filesystem::path& home();

  // Done once per test process, before the first test: no test sees the surrounding session bus.
  static void hideSurroundingBus();

 private:
  std::filesystem::path m_home;
};

}  // namespace kavro::test
