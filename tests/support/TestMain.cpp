// Entry of every test program. Under ctest each test case runs in a process of its own; run
// directly, a program runs all its tests in one process. Either way each test starts as in a
// fresh process: a temporary home of its own (TestEnvironment), the environment as the program
// found it, and the platform's process-wide state (singletons, caches, the clock) reset after
// the test (foundation::resetProcessState).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/ProcessReset.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

// Defined by the programs that put windows on the screen (tests/support/WindowsDisplay.cpp):
// the script that runs a command on a display of its own under a window manager.
extern const char* kavroWithDisplayScript() __attribute__((weak));

namespace {

std::map<std::string, std::string> environmentNow() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals) variables[std::string(*entry, size_t(equals - *entry))] = equals + 1;
  }
  return variables;
}

void restoreEnvironment(const std::map<std::string, std::string>& saved) {
  for (const auto& [name, value] : environmentNow()) {
    if (!saved.contains(name)) unsetenv(name.c_str());
  }
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

class FreshProcessPerTest : public testing::EmptyTestEventListener {
 public:
  FreshProcessPerTest() : m_saved(environmentNow()) {}

  void OnTestStart(const testing::TestInfo&) override {
    m_environment = std::make_unique<kavro::test::TestEnvironment>();
  }
  // Called once the test's fixture is destroyed.
  void OnTestEnd(const testing::TestInfo&) override {
    foundation::resetProcessState();
    restoreEnvironment(m_saved);
    m_environment.reset();
  }

 private:
  std::map<std::string, std::string> m_saved;
  std::unique_ptr<kavro::test::TestEnvironment> m_environment;
};

}  // namespace

int main(int argc, char** argv) {
  // A windowed program started by hand (not by ctest or tools/run-test-program.sh) runs again on a
  // display with a window manager, as its tests expect frames, placement and a pointer of its own.
  if (kavroWithDisplayScript && !std::getenv("KAVRO_MANAGED_DISPLAY")) {
    std::vector<char*> arguments{const_cast<char*>(kavroWithDisplayScript())};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    std::perror(arguments[0]);
    return 125;
  }
  testing::InitGoogleTest(&argc, argv);
  kavro::test::TestEnvironment::hideSurroundingBus();
  testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessPerTest);
  return RUN_ALL_TESTS();
}
