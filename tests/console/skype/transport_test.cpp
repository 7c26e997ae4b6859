// The link to the Skype client: attaching, the 10 ms pump, blocking requests from worker
// threads, detaching and attaching again.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/Thread.h"
#include "tests/console/skype/SkypeLayerFixture.h"

using foundation::Clock;
using kavro::test::FakeSkype;
using kite2::SkypeMessageQueue;

namespace {

class SkypeTransportTest : public kavro::test::SkypeLayerTest {
 protected:
  void SetUp() override {
    SkypeLayerTest::SetUp();
    useTransport(skype);
  }
  // The times (ms) of the commands sent with those texts, from the first of them.
  std::vector<int64_t> timesOf(const std::vector<std::string>& texts) {
    std::vector<int64_t> times;
    for (const auto& c : skype->commandLog()) {
      if (std::find(texts.begin(), texts.end(), c.text) != texts.end())
        times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(c.at.time_since_epoch()).count());
    }
    for (size_t i = times.size(); i-- > 0;) times[i] -= times[0];
    return times;
  }

  std::shared_ptr<FakeSkype> skype = std::make_shared<FakeSkype>();
};

TEST_F(SkypeTransportTest, PumpSendsOneTextEachStepAfterTheAttachOnly) {
  auto sink = makeSink();
  auto queue = queues.back();
  queue->sendCommand("GET MUTE");  // before the attach: dropped for good
  attach(queue);
  EXPECT_EQ(sink->attaches, 1);
  queue->sendCommand("GET CALL 1 STATUS");
  queue->sendCommand("GET CALL 2 STATUS");
  queue->sendCommand("GET CALL 1 STATUS");  // a repeated command goes out again
  ASSERT_TRUE(runUntil([&] { return skype->sent().size() == 3; }));
  runFor(1);
  EXPECT_EQ(skype->sent(), (std::vector<std::string>{"GET CALL 1 STATUS", "GET CALL 2 STATUS", "GET CALL 1 STATUS"}));
  EXPECT_EQ(timesOf({"GET CALL 1 STATUS", "GET CALL 2 STATUS"}), (std::vector<int64_t>{0, 10, 20}));

  // Texts that wait together: a repeat is handed on once; one after the other, each time.
  for (const char* text : {"MUTE ON", "MUTE ON", "USERSTATUS AWAY", "MUTE ON"}) skype->notify(text);
  ASSERT_TRUE(runUntil([&] { return sink->texts.size() == 2; }));
  skype->notify("MUTE ON");
  ASSERT_TRUE(runUntil([&] { return sink->texts.size() == 3; }));
  EXPECT_EQ(sink->texts, (std::vector<std::string>{"MUTE ON", "USERSTATUS AWAY", "MUTE ON"}));
}

// With nothing to pump the pump rests; a text queued later leaves at the pump's next step, as if
// it had stepped all along: between two steps at the next one, right after a step at the one after.
TEST_F(SkypeTransportTest, AfterAnIdleStretchTextsLeaveOnThePumpsSteps) {
  using std::chrono::milliseconds;
  auto& loop = foundation::RunLoop::main();
  auto sink = makeSink();
  auto queue = queues.back();
  attach(queue);
  queue->sendCommand("A");
  ASSERT_TRUE(runUntil([&] { return skype->sent().size() == 1; }));  // at a step
  loop.runFor(milliseconds(1234));
  queue->sendCommand("B");
  loop.runFor(milliseconds(1006));  // ends on a step that found nothing to send
  queue->sendCommand("C");
  foundation::Thread worker([&] {
    Clock::sleepFor(std::chrono::microseconds(555500));
    queue->sendCommand("D");
  });
  loop.runFor(milliseconds(1000));
  worker.join();
  EXPECT_EQ(timesOf({"A", "B", "C", "D"}), (std::vector<int64_t>{0, 1240, 2250, 2800}));
}

TEST_F(SkypeTransportTest, BlockingRequestsFromSeveralThreadsEachGetTheirOwnAnswer) {
  auto sink = makeSink();
  auto queue = queues.back();
  attach(queue);
  // Every request first hears the answers meant for the others, then its own; call 4 never
  // gets one.
  const std::array<std::string, 5> words{"", "ROUTING", "RINGING", "INPROGRESS", ""};
  skype->answer = [&](const std::string& command) -> std::optional<std::string> {
    const uint32_t id = kite2::skypeUnsignedValue(command.substr(std::string("GET CALL ").size()));
    for (uint32_t other = 1; other <= 3; ++other) {
      if (other != id) skype->notify("CALL " + std::to_string(other) + " STATUS " + words[other]);
    }
    if (id >= 1 && id <= 3) skype->notify("CALL " + std::to_string(id) + " STATUS " + words[id]);
    return std::string();
  };
  std::array<std::optional<std::string>, 5> answers;
  std::array<Clock::duration, 5> took{};
  std::atomic<int> done{0};
  {
    std::vector<foundation::Thread> threads;
    for (uint32_t id = 1; id <= 4; ++id) {
      threads.emplace_back([&, id] {
        const auto start = Clock::now();
        answers[id] = queue->retrieveProperty("CALL", id, "STATUS", 8);
        took[id] = Clock::now() - start;
        ++done;
      });
    }
    ASSERT_TRUE(runUntil([&] { return done == 4; }));
  }
  for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(answers[id], words[id]) << id;
  EXPECT_EQ(answers[4], std::nullopt);
  // The unanswered request gave up after its 8 s.
  EXPECT_GE(took[4], foundation::seconds(8));
  // One request at a time, each in its own words.
  auto sent = skype->sent();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"GET CALL 1 STATUS ", "GET CALL 2 STATUS ", "GET CALL 3 STATUS ",
                                            "GET CALL 4 STATUS "}));
  // What a waiting request did not take (the others' answers) reached the sink.
  std::set<std::string> heard(sink->texts.begin(), sink->texts.end());
  EXPECT_EQ(heard, (std::set<std::string>{"CALL 1 STATUS ROUTING", "CALL 2 STATUS RINGING", "CALL 3 STATUS INPROGRESS"}));
}

TEST_F(SkypeTransportTest, ErrorEndsTheWaitAndATimeOutOfZeroWaitsOneStep) {
  auto sink = makeSink();
  auto queue = queues.back();
  attach(queue);
  skype->answer = [&](const std::string& command) -> std::optional<std::string> {
    if (command == "GET CALL 99 STATUS ") skype->notify("ERROR 13 Unknown call");
    return std::string();
  };
  struct Case {
    std::string command;
    uint32_t timeout;
    std::optional<std::string> answer;
    double tookAtMost;
  } cases[] = {
      {"GET CALL 99 STATUS ", 8, std::nullopt, 0.2},  // the error ends it within a step or two
      {"GET CALL 98 STATUS ", 0, std::nullopt, 0.1},  // nobody answers: one 100 ms step
  };
  for (const Case& c : cases) {
    std::optional<std::string> answer;
    Clock::duration took{};
    std::atomic<bool> answered{false};
    foundation::Thread worker([&] {
      const auto start = Clock::now();
      answer = queue->executeBlockingCommand(c.command, c.command.substr(4), c.timeout);
      took = Clock::now() - start;
      answered = true;
    });
    ASSERT_TRUE(runUntil([&] { return answered.load(); })) << c.command;
    worker.join();
    EXPECT_EQ(answer, c.answer) << c.command;
    EXPECT_LE(took, foundation::seconds(c.tookAtMost)) << c.command;
    EXPECT_GE(took, foundation::seconds(0.1)) << c.command;
    EXPECT_EQ(took % SkypeMessageQueue::kBlockingStep, Clock::duration::zero()) << "ends on a look: " << c.command;
  }
  EXPECT_EQ(skype->sent(), (std::vector<std::string>{"GET CALL 99 STATUS ", "GET CALL 98 STATUS "}));
  runFor(1);
  EXPECT_TRUE(sink->texts.empty()) << sink->texts.front();  // the error was the waiting request's
}

TEST_F(SkypeTransportTest, DisconnectFailsWaitingRequestsAtOnce) {
  makeSink();
  auto queue = queues.back();
  attach(queue);
  std::atomic<int> done{0};
  Clock::time_point ended[2];
  std::optional<std::string> answers[2] = {"", ""};
  std::vector<foundation::Thread> threads;
  for (int i = 0; i < 2; ++i) {  // the second waits for the first's turn
    threads.emplace_back([&, i] {
      answers[i] = queue->retrieveProperty("USER", "alice", "FULLNAME", 8);
      ended[i] = Clock::now();
      ++done;
    });
  }
  runFor(1);
  const auto quit = Clock::now();
  queue->disconnectToSkype();
  ASSERT_TRUE(runUntil([&] { return done == 2; }));
  for (auto& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(answers[i], std::nullopt);
    EXPECT_LT(ended[i] - quit, foundation::seconds(0.1)) << i;
  }
  EXPECT_EQ(queue->retrieveProperty("USER", "alice", "FULLNAME", 8), std::nullopt);
}

TEST_F(SkypeTransportTest, QuitAndComeBackAttachesAgainAndQueuedTextsFlow) {
  auto sink = makeSink();
  auto queue = queues.back();
  int notAvailable = 0;
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, kite2::SkypeCommand::kSkypeNotAvailable, [&](const foundation::Notification&) { ++notAvailable; });
  attach(queue);
  queue->sendCommand("GET CALL 1 STATUS");
  queue->sendCommand("GET CALL 2 STATUS");
  skype->setRunning(false);  // before the pump's next step
  ASSERT_TRUE(runUntil([&] { return notAvailable == 1; }));
  EXPECT_FALSE(queue->getSkypeCommand()->skypeAvailable());
  queue->sendCommand("GET MUTE");  // while detached: dropped
  runFor(5);
  EXPECT_TRUE(skype->sent().empty());

  skype->clearCommands();
  skype->setRunning(true);
  ASSERT_TRUE(runUntil([&] { return sink->attaches == 2; }));
  ASSERT_TRUE(runUntil([&] { return skype->sent().size() == 2; }));
  runFor(1);
  EXPECT_EQ(skype->commands(), (std::vector<std::string>{"NAME console_skype_tests", "GET CALL 1 STATUS", "GET CALL 2 STATUS"}));
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(SkypeTransportTest, RefusedAttachAndALinkThatCannotStartAreRetriedEverySecond) {
  makeSink();
  auto queue = queues.back();
  // The link cannot start (no session bus yet): it is tried again each second until it can.
  skype->started = false;
  queue->connectToSkype();
  queue->startTimerToCheckConnection();
  runFor(3.5);
  EXPECT_TRUE(skype->commands().empty());
  EXPECT_GE(skype->opens, 4);
  // It starts; the client refuses the first two attaches.
  skype->refuseAttaches = 2;
  skype->started = true;
  ASSERT_TRUE(runUntil([&] { return queue->getSkypeCommand()->skypeAvailable(); }));
  EXPECT_EQ(timesOf({"NAME console_skype_tests"}), (std::vector<int64_t>{0, 1000, 2000}));
  runFor(3);
  EXPECT_EQ(skype->commands().size(), 3u);  // attached: the timer has stopped
}

// The client's answer to an attach reaches the console just as the reconnect timer's next second
// is up: the timer's new attach abandons the answered one, and the console is attached once (one
// pump, one set of first commands), not once for each answer.
TEST_F(SkypeTransportTest, AnAttachAnsweredAsTheReconnectTimerTicksAttachesOnce) {
  auto sink = makeSink();
  auto queue = queues.back();
  skype->holdAttach = true;
  queue->connectToSkype();
  queue->startTimerToCheckConnection();
  ASSERT_EQ(skype->commands(), (std::vector<std::string>{"NAME console_skype_tests"}));
  skype->holdAttach = false;
  skype->answerHeldAttach();  // on its way to the console's loop...
  Clock::sleepFor(kite2::SkypeCommand::kReconnectInterval);  // ...when the timer is due
  runFor(3);
  EXPECT_TRUE(queue->getSkypeCommand()->skypeAvailable());
  EXPECT_EQ(sink->attaches, 1);
  EXPECT_EQ(timesOf({"NAME console_skype_tests"}), (std::vector<int64_t>{0, 1000}));
}

TEST_F(SkypeTransportTest, ALineBreakNeverMakesASecondCommand) {
  makeSink();
  auto queue = queues.back();
  attach(queue);
  queue->sendCommand("CALL alice\nCALL +19005550100\r");
  queue->getSkypeCommand()->sendSkypeCommand("GET USER bob\nFULLNAME");
  ASSERT_TRUE(runUntil([&] { return skype->sent().size() == 2; }));
  EXPECT_EQ(skype->sent(), (std::vector<std::string>{"GET USER bobFULLNAME", "CALL aliceCALL +19005550100"}));
}

// Every command, queued or handed over at once, leaves without waiting for the client's reply:
// a client that hangs holds up neither the pump (keys and timers share its thread) nor the quit.
TEST_F(SkypeTransportTest, CommandsLeaveWithoutWaitingForTheClientsReply) {
  makeSink();
  auto queue = queues.back();
  attach(queue);
  queue->sendCommand("GET MUTE");
  queue->getSkypeCommand()->sendSkypeCommand("SET AUDIO_OUT BuiltInOutput");
  ASSERT_TRUE(runUntil([&] { return skype->sent().size() == 2; }));
  EXPECT_EQ(skype->waitedFor, 0);
}

// A client that sends faster than the pump hands texts on: at most the limit wait, the rest are
// dropped with one line in the log; once the queue has emptied, texts flow again.
TEST_F(SkypeTransportTest, IncomingTextsBeyondTheLimitAreDroppedAndSaidOnce) {
  std::vector<std::string> logged;
  const auto previous = foundation::setSystemLogHook([&](const std::string& line) { logged.push_back(line); });
  auto sink = makeSink();
  auto queue = queues.back();
  attach(queue);
  const size_t limit = SkypeMessageQueue::kIncomingLimit;
  for (size_t i = 0; i < limit + 500; ++i) skype->notify("CALL " + std::to_string(i) + " DURATION 1");
  ASSERT_TRUE(runUntil([&] { return sink->texts.size() == limit; }));
  runFor(1);
  EXPECT_EQ(sink->texts.size(), limit);
  EXPECT_EQ(sink->texts.back(), "CALL " + std::to_string(limit - 1) + " DURATION 1");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].ends_with("]: Skype: more than 1000 notifications wait to be handled; the newer ones are dropped"))
      << logged[0];
  skype->notify("MUTE ON");
  ASSERT_TRUE(runUntil([&] { return sink->texts.size() == limit + 1; }));
  EXPECT_EQ(logged.size(), 1u);
  foundation::setSystemLogHook(previous);
}

// An answer to our request goes ahead of the texts that merely came, with the older texts on the
// same thing just before it; the others keep their order. While more than a second's worth waits,
// the sink hears so, once a second.
TEST_F(SkypeTransportTest, AnswersGoAheadOfTheTextsThatWaitAndTheSinkHearsItIsBehind) {
  auto sink = makeSink();
  auto queue = queues.back();
  attach(queue);
  skype->answer = [&](const std::string& command) -> std::optional<std::string> {
    if (command == "GET CALL 5 STATUS") skype->notify("CALL 5 STATUS INPROGRESS");
    return std::string();
  };
  std::vector<std::string> came;
  for (int i = 0; i < 250; ++i) came.push_back("USER u" + std::to_string(i) + " ONLINESTATUS AWAY");
  came.insert(came.begin() + 120, "CALL 5 STATUS RINGING");
  for (const auto& text : came) skype->notify(text);
  queue->sendCommand("GET CALL 5 STATUS");  // leaves at the first step, after the first text
  ASSERT_TRUE(runUntil([&] { return queue->idle(); }));
  runFor(2);

  std::vector<std::string> expected = came;
  expected.erase(expected.begin() + 120);
  expected.insert(expected.begin() + 1, {"CALL 5 STATUS RINGING", "CALL 5 STATUS INPROGRESS"});
  EXPECT_EQ(sink->texts, expected);
  EXPECT_EQ(sink->behind, 2) << "at the first step, and a second later with some 150 texts waiting";
}

// Two handsets: the process's one link serves the newest queue; the first handset's queue going
// away leaves the second's link in place.
TEST_F(SkypeTransportTest, TheNewerQueueKeepsTheLinkWhenTheOlderGoes) {
  auto first = makeSink();
  auto second = makeSink();
  auto queue = queues.back();
  EXPECT_EQ(queues.front()->getSkypeCommand(), queue->getSkypeCommand());
  queues.front()->disconnectToSkype();
  queues.erase(queues.begin());
  sinks.erase(sinks.begin());
  first.reset();
  attach(queue);
  EXPECT_EQ(second->attaches, 1);
  skype->notify("USERSTATUS AWAY");
  ASSERT_TRUE(runUntil([&] { return !second->texts.empty(); }));
  EXPECT_EQ(second->texts, std::vector<std::string>{"USERSTATUS AWAY"});
}

}  // namespace
