#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

using namespace foundation;

class RunLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual();
    start = Clock::now();
  }
  double elapsed() const { return toSeconds(Clock::now() - start); }
  RunLoop& loop = RunLoop::main();
  Clock::time_point start;
  std::vector<std::string> log;
};

TEST_F(RunLoopTest, RepeatingAndOneShotTimersFireOnTheirDates) {
  std::vector<double> ticks;
  auto poll = Timer::scheduled(seconds(2.0), true, [&](Timer&) { ticks.push_back(elapsed()); });
  std::any seen;
  Timer::scheduled(seconds(0.5), false, [&](Timer& t) { seen = t.userInfo(); }, std::string("reply"));

  EXPECT_EQ(loop.runFor(seconds(7)), RunLoop::RunResult::TimedOut);
  EXPECT_EQ(ticks, (std::vector<double>{2.0, 4.0, 6.0}));
  EXPECT_EQ(std::any_cast<std::string>(seen), "reply");
  EXPECT_DOUBLE_EQ(elapsed(), 7.0);

  poll->invalidate();
  loop.runFor(seconds(3));
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(RunLoopTest, EqualFireDatesRunInSchedulingOrderAndInvalidationStopsLaterOnes) {
  std::shared_ptr<Timer> second;
  Timer::scheduled(seconds(0), false, [&](Timer&) {
    log.push_back("a");
    second->invalidate();
  });
  second = Timer::scheduled(seconds(0), false, [&](Timer&) { log.push_back("b"); });
  Timer::scheduled(seconds(0), false, [&](Timer&) { log.push_back("c"); });
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST_F(RunLoopTest, DefaultModeWorkWaitsWhileAModalRunHoldsTheLoop) {
  loop.perform([&] {
    log.push_back("panel opens");
    // A reply arriving while the panel runs is handled once it closes.
    loop.addTimer(Timer::make(seconds(0), false, [&](Timer&) { log.push_back("reply"); }));
    loop.runFor(seconds(1), RunLoopMode::Modal);  // nested run, as a modal panel does
    log.push_back("panel closes");
  });
  loop.runFor(seconds(2));
  EXPECT_EQ(log, (std::vector<std::string>{"panel opens", "panel closes", "reply"}));
}

TEST_F(RunLoopTest, WorkFromOtherThreadsRunsOnTheLoopThreadInOrder) {
  std::vector<std::thread::id> where;
  Thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      Clock::sleepFor(seconds(0.1));
      loop.perform([&, i] {
        log.push_back(std::to_string(i));
        where.push_back(std::this_thread::get_id());
      });
    }
    int answer = 0;
    loop.performAndWait([&] { answer = 42; });
    EXPECT_EQ(answer, 42);
    loop.perform([&] { loop.stop(); });
  });
  loop.run();
  poster.join();
  EXPECT_EQ(log, (std::vector<std::string>{"0", "1", "2"}));
  for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_NEAR(elapsed(), 0.3, 1e-9);
}

TEST_F(RunLoopTest, RunUntilStopsAtThePredicateOrTheTimeOut) {
  int fired = 0;
  Timer::scheduled(seconds(1), true, [&](Timer&) { ++fired; });
  EXPECT_TRUE(loop.runUntil([&] { return fired == 3; }, seconds(10)));
  EXPECT_DOUBLE_EQ(elapsed(), 3.0);
  EXPECT_FALSE(loop.runUntil([] { return false; }, seconds(2.5)));
  EXPECT_DOUBLE_EQ(elapsed(), 5.5);
}

// A resting timer neither fires nor wakes the loop, and keeps its schedule: resumed, it fires at
// the first of its dates the loop has not yet come to, which may be in the pass running now.
TEST_F(RunLoopTest, AResumedTimerFiresOnTheFirstOfItsDatesNotYetPassed) {
  const auto ms = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
  std::shared_ptr<Timer> pump;
  std::vector<int64_t> ticks;
  // Both resume it at one of its own dates: the one scheduled before it runs first in that pass,
  // the one scheduled after it runs once the pass has come to the resting timer.
  using std::chrono::milliseconds;
  Timer::scheduled(milliseconds(2000), false, [&](Timer&) { pump->resume(); });
  pump = Timer::scheduled(milliseconds(10), true, [&](Timer& t) {
    ticks.push_back(ms());
    t.rest();
  });
  Timer::scheduled(milliseconds(3000), false, [&](Timer&) { pump->resume(); });

  loop.runFor(milliseconds(1000));
  EXPECT_EQ(ticks, (std::vector<int64_t>{10}));
  EXPECT_EQ(loop.nextTimerDate(), start + milliseconds(2000)) << "a resting timer wakes nothing";
  pump->resume();  // the loop has passed the date of 1000 ms
  loop.runFor(milliseconds(15));
  pump->resume();  // between two dates
  loop.runFor(milliseconds(2485));
  EXPECT_EQ(ticks, (std::vector<int64_t>{10, 1010, 1020, 2000, 3010}));
}

TEST(RunLoopReal, WorkerThreadLoopServesPostedWork) {
  std::shared_ptr<RunLoop> workerLoop;
  std::mutex m;
  Condition ready;
  Thread worker([&] {
    {
      std::lock_guard<std::mutex> g(m);
      workerLoop = RunLoop::currentShared();
      ready.notifyAll();
    }
    workerLoop->run();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    ready.wait(lock, [&] { return workerLoop != nullptr; });
  }
  std::thread::id ranOn;
  workerLoop->performAndWait([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, worker.id());
  EXPECT_FALSE(RunLoop::isMainThread() == false);
  workerLoop->perform([&] { workerLoop->stop(); });
  worker.join();
}
