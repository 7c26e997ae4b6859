#pragma once

#include <filesystem>

namespace kavro::test {

// A temporary home for one test process (see TestMain.cpp).
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  static const std::filesystem::path& home();

 private:
  std::filesystem::path m_home;
};

}  // namespace kavro::test
