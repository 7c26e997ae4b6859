// Entry of every test program. Under ctest each test case runs in a process of its own; run
// directly, a program runs all its tests in one process. Either way each test starts as in a
// fresh process: a temporary home of its own (TestEnvironment), the environment as the program
// found it, and the platform's process-wide state (singletons, caches, the clock) reset after
// the test (foundation::resetProcessState).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/ProcessReset.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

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
  testing::InitGoogleTest(&argc, argv);
  kavro::test::TestEnvironment::hideSurroundingBus();
  testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessPerTest);
  return RUN_ALL_TESTS();
}
