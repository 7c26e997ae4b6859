#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kavro::test {

namespace {
std::filesystem::path g_home;
}

TestEnvironment::TestEnvironment() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavro-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary home");
  m_home = pattern;
  g_home = m_home;
  std::filesystem::create_directories(m_home / "config");
  std::filesystem::create_directories(m_home / "data");
  std::filesystem::create_directories(m_home / "root" / "Applications");
  setenv("HOME", m_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
  setenv("KAVRO_ROOT", (m_home / "root").c_str(), 1);
  // The session-wide shared devices (the virtual call devices) are per test process too; the
  // programs a test starts inherit it and so share them with the test.
  setenv("KAVRO_SESSION", m_home.c_str(), 1);
}

TestEnvironment::~TestEnvironment() {
  if (std::getenv("KAVRO_KEEP_TEST_HOME")) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_home, ignored);
}

const std::filesystem::path& TestEnvironment::home() { return g_home; }

}  // namespace kavro::test
