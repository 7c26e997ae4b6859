#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/scripting/Scripting.h"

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
  // The session-wide shared devices (the simulated host, the virtual call devices) belong to
  // one test; the programs a test starts inherit it and so share them with the test.
  setenv("KAVRO_SESSION", m_home.c_str(), 1);
  // No test reaches the machine's own PipeWire daemon: the runtime folder it is looked for in does
  // not exist, unless the test starts a daemon of its own (tests/support/pipewire).
  setenv("PIPEWIRE_RUNTIME_DIR", (m_home / "no-pipewire").c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  // The machine's own HID devices stay out of every test: the HID backend reads a device tree
  // that holds nothing (tests that want devices lay out a tree of their own).
  setenv("KAVRO_SYSFS", (m_home / "no-devices").c_str(), 1);
}

void TestEnvironment::hideSurroundingBus() {
  // Test processes run side by side; on a shared session bus every recorder command or reply one
  // of them posts would reach all the others. So no test sees the surrounding bus: one that needs
  // a bus starts its own (PrivateSessionBus). The address stays known to tell whether D-Bus is
  // there at all, and the stand-in address fails at once instead of auto-launching a bus.
  // A test's own child processes keep the bus their parent gave them.
  if (!std::getenv("KAVRO_TEST_SESSION_BUS")) {
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("KAVRO_TEST_SESSION_BUS", bus, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavro-test-no-shared-bus", 1);
    // Nor the machine's system bus: no test takes a sleep lock from the machine's logind or hears
    // the machine go to sleep.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kavro-test-no-system-bus", 1);
  }
  // A script text the scripting stand-in does not know would fail quietly, and a test that only
  // looks at what happened would pass on a mistyped script: fail the test instead.
  scripting::setUnknownScriptHandler([](const std::string& source) {
    ADD_FAILURE() << "a script text the scripting stand-in does not know:\n" << source;
  });
}

TestEnvironment::~TestEnvironment() {
  if (std::getenv("KAVRO_KEEP_TEST_HOME")) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_home, ignored);
}

const std::filesystem::path& TestEnvironment::home() { return g_home; }

}  // namespace kavro::test
