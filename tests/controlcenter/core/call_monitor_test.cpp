/*
 * Feeds the call monitor Skype's texts about calls and checks both the state it keeps for each
 * call and the commands it sends back. A text about an unknown call makes the monitor query that
 * call, and the fixture answers from a small table. The helper call() fills the table, announces
 * the call and then clears the recorded commands, so a test compares what its own steps caused.
 * Texts arrive either as notifications through the run loop or straight through
 * handleCallMessages. The later tests answer, hang up, hold, resume and redial with several calls
 * present.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <limits>
#include <map>
#include <vector>

#include "controlcenter/core/KROCallMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/RunLoop.h"
#include "controlcenter/core/SkypeWords.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"

using namespace kro;
using kavro::test::Texts;

class CallMonitorTest : public kavro::test::ControlCenterFixture {
 protected:
  void SetUp() override {
    ControlCenterFixture::SetUp();
    start();
    // A raw pointer reached through the controller, so it can be read only after start() and must
    // not be used once the controller is gone.
    monitor = controller->skypeController()->callMonitor();
    // Unknown calls are looked up with three queries; answer them from a small call table.
    skype->answerWith([this](const std::string& command) -> std::optional<std::string> {
      const auto words = kro::skypetext::words(command);
      // "GET CALL 42 TYPE" has four words and looks up "42 TYPE"; the reply repeats id and
      // property before the value. "GET CALL 5 CONF_PARTICIPANT 0" has five words and gets no
      // answer here.
      if (words.size() != 4 || words[0] != "GET" || words[1] != "CALL") return std::nullopt;
      const auto it = known.find(words[2] + " " + words[3]);
      if (it == known.end()) return std::nullopt;
      return "CALL " + words[2] + " " + words[3] + " " + it->second;
    });
    skype->clear();
  }
  void call(const std::string& id, const std::string& type, const std::string& status, const std::string& partner,
            uint32_t conference = 0) {
    // The table has to be filled before the notification, because the monitor's queries about the
    // new call are answered from it while the loop runs.
    known[id + " TYPE"] = type;
    known[id + " STATUS"] = status;
    known[id + " PARTNER_HANDLE"] = partner;
    skype->notify("CALL " + id + " STATUS " + status);
    loop.runUntilIdle();  // Skype's answers about the new call, then the text
    // Set on the record directly: a CONF_ID text would also make the monitor ask for the number of
    // participants.
    monitor->getCallByCallID(id).setConferenceID(conference);
    skype->clear();
  }
  KROCallMonitor* monitor = nullptr;
  // Keyed by id and property with one space between, as in "42 TYPE"; a query whose key is absent
  // gets no answer from the table.
  std::map<std::string, std::string> known;
};

TEST_F(CallMonitorTest, FirstTextAboutACallQueriesItThenAppliesTheText) {
  known = {{"42 TYPE", "INCOMING_P2P"}, {"42 STATUS", "ROUTING"}, {"42 PARTNER_HANDLE", "alice"}};
  skype->notify("CALL 42 STATUS RINGING");
  loop.runUntilIdle();
  EXPECT_EQ(skype->texts(), (Texts{"GET CALL 42 TYPE", "GET CALL 42 STATUS", "GET CALL 42 PARTNER_HANDLE"}));
  const KROCall& c = monitor->getCallByCallID("42");
  EXPECT_EQ(c.callStatus(), KROCall::kRinging);  // the text wins over the reply "ROUTING"
  EXPECT_EQ(c.callType(), KROCall::kIncomingP2P);
  EXPECT_EQ(c.partnerHandle(), "alice");
  // Needs both sources: the incoming type came from the queried reply, the ringing status from the
  // text.
  EXPECT_TRUE(controller->skypeController()->isAnyIncomingCallRinging());
  EXPECT_FALSE(controller->skypeController()->isAnyOutgoingCallRinging());
}

TEST_F(CallMonitorTest, PropertyTexts) {
  call("7", "OUTGOING_PSTN", "ROUTING", "+4930123");
  struct Case {
    std::string text;
    std::function<bool(const KROCall&)> holds;
  };
  // The cases run in order on one call, so some depend on earlier ones: "DURATION 1 2" turns 61
  // into 0, the unknown status word leaves the hold from the case before, and the bare "CALL 7"
  // leaves the type set two cases earlier.
  const Case cases[] = {
      {"CALL 7 PARTNER_DISPNAME Alice van Dijk", [](auto& c) { return c.partnerDispName() == "Alice van Dijk"; }},
      {"CALL 7 PSTN_STATUS 6500 Busy here", [](auto& c) { return c.PSTNStatus() == "6500 Busy here"; }},
      {"CALL 7 DURATION 61", [](auto& c) { return c.duration() == 61; }},
      {"CALL 7 DURATION 1 2", [](auto& c) { return c.duration() == 0; }},  // a number is one word
      {"CALL 7 STATUS LOCALHOLD", [](auto& c) { return c.callStatus() == KROCall::kOnHold; }},
      {"CALL 7 STATUS WHATEVER", [](auto& c) { return c.callStatus() == KROCall::kOnHold; }},
      {"CALL 7 TYPE INCOMING_P2P", [](auto& c) { return c.callType() == KROCall::kIncomingP2P; }},
      {"CALL 7 TIMESTAMP 99999999999999999999999", [](auto& c) { return c.timeStamp() == 0xFFFFFFFFu; }},
      {"CALL 7", [](auto& c) { return c.callType() == KROCall::kIncomingP2P; }},
  };
  for (const auto& c : cases) {
    monitor->handleCallMessages(c.text);
    EXPECT_TRUE(c.holds(monitor->getCallByCallID("7"))) << c.text;
  }
  EXPECT_TRUE(skype->texts().empty());
}

TEST_F(CallMonitorTest, InProgressAsksForTheConferenceAndItsParticipants) {
  call("5", "INCOMING_P2P", "RINGING", "bob");
  monitor->handleCallMessages("CALL 5 STATUS INPROGRESS");
  monitor->handleCallMessages("CALL 5 CONF_ID 77");
  monitor->handleCallMessages("CALL 5 CONF_PARTICIPANTS_COUNT 2");
  monitor->handleCallMessages("CALL 5 CONF_PARTICIPANT 0 carol");
  monitor->handleCallMessages("CALL 5 CONF_PARTICIPANT 1 dave");
  // The status text causes the first two queries. CONF_ID 77 causes the third, which is addressed
  // to the conference's id, and the count of 2 causes one query each for participants 0 and 1,
  // addressed to call 5 again.
  EXPECT_EQ(skype->texts(), (Texts{"GET CALL 5 CONF_ID", "GET MUTE", "GET CALL 77 CONF_PARTICIPANTS_COUNT",
                                   "GET CALL 5 CONF_PARTICIPANT 0", "GET CALL 5 CONF_PARTICIPANT 1"}));
  // The participants' names stand in place of bob, the partner of the call itself.
  EXPECT_EQ(controller->skypeController()->inProgressPartners(), (Texts{"carol", "dave"}));
}

// Each participant is asked for on the main thread: a count beyond what a conference can hold
// (or one that wraps round in 32 bits) must not turn into a flood of queries.
TEST_F(CallMonitorTest, ParticipantQueriesAreBoundedByWhatAConferenceHolds) {
  const int32_t most = KROCallMonitor::kMaxConferenceParticipants;
  const struct {
    const char* count;
    int32_t stored;
  } cases[] = {
      {"3", 3},
      {"25", most},
      {"26", most},
      {"100000", most},
      {"4294967297", most},            // 2^32 + 1: wraps to 1 in 32 bits
      {"99999999999999999999", most},  // saturates in 64 bits, wraps to -1 in 32
      {"-1", -1},
      {"-4294967295", std::numeric_limits<int32_t>::min()},  // wraps to +1 in 32 bits
  };
  call("5", "INCOMING_P2P", "INPROGRESS", "bob");
  for (const auto& c : cases) {
    // Without this the queries of earlier cases would add to the number compared below.
    skype->clear();
    monitor->handleCallMessages(std::string("CALL 5 CONF_PARTICIPANTS_COUNT ") + c.count);
    EXPECT_EQ(monitor->getCallByCallID("5").conferenceParticipantsCount(), c.stored) << c.count;
    const auto sent = skype->texts();
    // A negative count is stored but asks for nobody: max(-1, 0) is 0. A count of 3 asks for
    // participants 0 to 2, so the last query ends in 2.
    ASSERT_EQ(sent.size(), size_t(std::max(c.stored, 0))) << c.count;
    if (!sent.empty()) {
      EXPECT_EQ(sent.back(), "GET CALL 5 CONF_PARTICIPANT " + std::to_string(c.stored - 1));
    }
  }
}

TEST_F(CallMonitorTest, AnswerHoldsWhatIsInProgressAndNeverAnswersAnOutgoingCall) {
  call("1", "OUTGOING_P2P", "INPROGRESS", "alice");
  call("2", "OUTGOING_P2P", "RINGING", "bob");
  EXPECT_FALSE(monitor->offHookLastestIncomingCall());
  call("3", "INCOMING_PSTN", "RINGING", "+4930");
  EXPECT_TRUE(monitor->offHookLastestIncomingCall());
  // Call 1 is put on hold before call 3 is taken, and call 2, outgoing and still ringing, gets no
  // command.
  EXPECT_EQ(skype->texts(), (Texts{"SET CALL 1 STATUS ONHOLD", "SET CALL 3 STATUS INPROGRESS"}));
  // Statuses change only when Skype reports them.
  EXPECT_EQ(monitor->getCallByCallID("3").callStatus(), KROCall::kRinging);
}

TEST_F(CallMonitorTest, HangUpTakesTheLatestLiveCallAndItsConference) {
  call("1", "OUTGOING_P2P", "ONHOLD", "alice");
  call("2", "OUTGOING_P2P", "ONHOLD", "bob");
  call("3", "OUTGOING_P2P", "FINISHED", "carol");
  EXPECT_TRUE(monitor->onHookLastestCall());
  // Call 3 is the latest but has finished, so the choice falls on call 2; call 1 is left on hold.
  EXPECT_EQ(skype->texts(), (Texts{"SET CALL 2 STATUS FINISHED"}));

  skype->clear();
  call("10", "INCOMING_P2P", "RINGING", "x", 9);
  call("11", "INCOMING_P2P", "FINISHED", "y", 9);
  call("12", "INCOMING_P2P", "RINGING", "z", 9);
  EXPECT_TRUE(monitor->onHookLastestCall());
  // Call 12 is the latest live one and is ended first by itself. Then its conference 9 is gone
  // through from the latest down, which names 12 again and includes 11 although it has finished.
  EXPECT_EQ(skype->texts(), (Texts{"SET CALL 12 STATUS FINISHED", "SET CALL 12 STATUS FINISHED",
                                   "SET CALL 11 STATUS FINISHED", "SET CALL 10 STATUS FINISHED"}));
}

TEST_F(CallMonitorTest, HoldAndResumeAConference) {
  call("1", "OUTGOING_P2P", "INPROGRESS", "alice");
  call("2", "INCOMING_P2P", "INPROGRESS", "bob", 4);
  call("3", "INCOMING_P2P", "INPROGRESS", "carol", 4);
  EXPECT_TRUE(monitor->holdInprogressCall());
  // The calls are visited from the latest down, and each conference member holds itself and then
  // its whole conference: 3, then 3 and 2; 2, then 3 and 2; finally 1. Call 2 still counts as in
  // progress when its turn comes, because no text has reported the hold.
  EXPECT_EQ(skype->texts(), (Texts{"SET CALL 3 STATUS ONHOLD", "SET CALL 3 STATUS ONHOLD", "SET CALL 2 STATUS ONHOLD",
                                   "SET CALL 2 STATUS ONHOLD", "SET CALL 3 STATUS ONHOLD", "SET CALL 2 STATUS ONHOLD",
                                   "SET CALL 1 STATUS ONHOLD"}));

  skype->clear();
  // Call 1 gets no such report, so it still counts as in progress and is sent a hold again when
  // the conference resumes.
  monitor->handleCallMessages("CALL 2 STATUS ONHOLD");
  monitor->handleCallMessages("CALL 3 STATUS ONHOLD");
  EXPECT_TRUE(monitor->unholdLatestCall());
  EXPECT_EQ(skype->texts(),
            (Texts{"SET CALL 3 STATUS INPROGRESS", "SET CALL 3 STATUS INPROGRESS", "SET CALL 2 STATUS INPROGRESS",
                   "SET CALL 1 STATUS ONHOLD"}));
}

TEST_F(CallMonitorTest, RedialNeedsAnOutgoingCall) {
  EXPECT_FALSE(controller->skypeController()->redial());
  call("8", "INCOMING_P2P", "FINISHED", "erin");
  call("9", "OUTGOING_P2P", "FINISHED", "frank");
  call("10", "INCOMING_P2P", "MISSED", "gina");
  EXPECT_TRUE(controller->skypeController()->redial());
  // Call 10 is newer but incoming, so the latest outgoing call, 9, supplies the handle to dial;
  // that it has finished does not matter.
  EXPECT_EQ(skype->texts(), (Texts{"CALL frank"}));
}
