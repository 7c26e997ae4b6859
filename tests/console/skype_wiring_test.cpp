// kite.2's controller with the real Skype manager, against the Skype client simulator in this
// process, on the virtual clock: the manager's results, made on the main thread (the parser) and
// on its list workers' threads, reach the controller's queue and are worked off on its response
// thread; at quit the manager is disconnected and its workers end at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

// The threads of this process whose name begins so.
int threadsNamed(const std::string& prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name.starts_with(prefix);
  }
  return count;
}

class SkypeWiringTest : public SimulatedSkypeTest {
 protected:
  void SetUp() override {
    SimulatedSkypeTest::SetUp();
    for (const char* line : {"CALL 7 TYPE INCOMING_P2P", "CALL 7 PARTNER_HANDLE alice", "CALL 7 STATUS MISSED"})
      ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  }
  bool ready() const { return !window.texts.empty() && window.texts.back() == "Ready"; }
};

TEST_F(SkypeWiringTest, TheManagersResultsAreWorkedOffOnTheResponseThreadWithTheirHandset) {
  plug(kLocation);
  start();
  // 10 and 11 come from the parser on the main thread, 13 from the missed-call worker's thread,
  // 12 from one or the other.
  ASSERT_TRUE(runUntil([&] {
    return controller->hasDispatched(10) && controller->hasDispatched(11) && controller->hasDispatched(12) &&
           controller->hasDispatched(13);
  }));
  EXPECT_TRUE(ready());
  const auto record = controller->_getHidInfo();
  for (const auto& r : controller->dispatched()) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(r.thread, "kite2 responses");
    EXPECT_EQ(r.record, record);
    if (r.code == 10) {
      EXPECT_EQ(r.param.stringValue(), "Kavro Tester");
    } else if (r.code == 11) {
      EXPECT_EQ(r.param.stringValue(), "kavrotest");
    } else if (r.code == 13) {
      EXPECT_EQ(r.status, 1) << "one missed call";
    }
  }
}

// Quit right after the attach, with every list worker waiting for an answer that the pump (on
// the main thread, busy quitting) will never bring: they give up at once instead of waiting out
// their 8 s, their threads are gone when the quit returns, and the manager goes with the last of
// them.
TEST_F(SkypeWiringTest, QuitEndsTheListWorkersAtOnceAndTheManagerGoes) {
  plug(kLocation);
  start();
  ASSERT_TRUE(runUntil([&] { return ready(); }));
  std::weak_ptr<HandsetSkypeLink> manager = controller->_getSkypeManager();
  const auto before = foundation::Clock::now();
  ASSERT_TRUE(controller->applicationShouldTerminate());
  EXPECT_LT(foundation::Clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(threadsNamed("skype-"), 0);
  foundation::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(manager.expired());
  const auto commands = sim->commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const auto& c) { return c.starts_with("SEARCH "); }),
            0)
      << "nothing was pumped after the attach";
}

}  // namespace
