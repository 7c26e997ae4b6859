// Calls in the simulated client: placing and receiving them, the far side's replies, hold,
// DTMF, conferences, the history and its seen flags, all on the virtual clock.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/skype/InProcessTransport.h"
#include "tests/simulators/skype/SkypeTestSupport.h"

using foundation::Clock;
using foundation::RunLoop;
using skypesim::SkypeTraffic;

namespace {

using Timed = std::vector<std::pair<double, std::string>>;

// Places and receives calls in the simulated client and follows them through their statuses.
// Commands go in through send, the far side acts by scenario lines or direct calls on sim, and the
// tests let time pass by running the loop. Two records are read: notes, which take empties, for
// the order of notifications, and the simulator's traffic log for their times. SetUp sets start
// and seen after the attach, so timed leaves the handshake out.
class SkypeCallsTest : public kavro::test::SkypeSimulatorFixture {
 protected:
  void SetUp() override {
    SkypeSimulatorFixture::SetUp();
    sim->setCurrentUserHandle("carol");
    sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
    // Bob has no display name, so his full name stands in for it: the conference test reads Bob
    // Jones.
    sim->addUser({"bob", "Bob Jones", "", "ONLINE", 3});
    client = attachedClient(notes);
    start = Clock::now();
    seen = sim->traffic().size();
  }
  void runFor(double seconds) { RunLoop::current().runFor(foundation::seconds(seconds)); }
  // The notifications since the client attached, with their times in seconds.
  Timed timed() const {
    // Walks the log and not notes, so an earlier take loses nothing here.
    Timed all;
    for (size_t i = seen; i < sim->traffic().size(); ++i) {
      const SkypeTraffic& t = sim->traffic()[i];
      if (t.direction == SkypeTraffic::Direction::Notification) all.emplace_back(foundation::toSeconds(t.at - start), t.text);
    }
    return all;
  }
  std::vector<std::string> statusWords(int id) const {
    std::vector<std::string> words;
    // The closing space makes the prefix exact: for id 1 it does not match CALL 12. CALL 1 STATUS
    // RINGING leaves RINGING.
    const std::string prefix = "CALL " + std::to_string(id) + " STATUS ";
    // Sees only what came since the last take. UNPLACED is a reply and not a notification, so it
    // is not among the words.
    for (const std::string& n : notes) {
      if (n.rfind(prefix, 0) == 0) words.push_back(n.substr(prefix.size()));
    }
    return words;
  }
  std::string take() { return drain(notes); }

  std::vector<std::string> notes;
  skypesim::SkypeSimulator::ClientId client = 0;
  Clock::time_point start;
  size_t seen = 0;
};

TEST_F(SkypeCallsTest, PlacedCallRingsIsAnsweredHeldAndFinished) {
  EXPECT_EQ(send(client, "CALL alice"), "CALL 1 STATUS UNPLACED");
  // Stops between two ticks: ringing at 1, answered at 3, then a DURATION each second, at 4 and 5.
  runFor(5.5);
  EXPECT_EQ(timed(), (Timed{{0, "CALL 1 STATUS ROUTING"},
                            {1, "CALL 1 STATUS RINGING"},
                            {3, "CALL 1 STATUS INPROGRESS"},
                            {4, "CALL 1 DURATION 1"},
                            {5, "CALL 1 DURATION 2"}}));
  // The display name Ally wins over the full name. A call outside a conference has CONF_ID 0, and
  // a call to a handle has an empty PSTN_NUMBER.
  const std::pair<const char*, const char*> properties[] = {
      {"GET CALL 1 TYPE", "CALL 1 TYPE OUTGOING_P2P"},
      {"GET CALL 1 PARTNER_HANDLE", "CALL 1 PARTNER_HANDLE alice"},
      {"GET CALL 1 PARTNER_DISPNAME", "CALL 1 PARTNER_DISPNAME Ally"},
      {"GET CALL 1 STATUS", "CALL 1 STATUS INPROGRESS"},
      {"GET CALL 1 DURATION", "CALL 1 DURATION 2"},
      {"GET CALL 1 TIMESTAMP", "CALL 1 TIMESTAMP 1767603600"},  // the virtual clock's wall time
      {"GET CALL 1 SEEN", "CALL 1 SEEN TRUE"},
      {"GET CALL 1 CONF_ID", "CALL 1 CONF_ID 0"},
      {"GET CALL 1 CONF_PARTICIPANTS_COUNT", "CALL 1 CONF_PARTICIPANTS_COUNT 0"},
      {"GET CALL 1 PSTN_NUMBER", "CALL 1 PSTN_NUMBER "},
  };
  for (const auto& [command, reply] : properties) EXPECT_EQ(send(client, command), reply);

  take();
  // The command says ONHOLD, but the status it leads to is LOCALHOLD.
  EXPECT_EQ(send(client, "SET CALL 1 STATUS ONHOLD"), "CALL 1 STATUS LOCALHOLD");
  EXPECT_EQ(send(client, "SET CALL 1 STATUS ONHOLD"), "CALL 1 STATUS LOCALHOLD");  // already held: nothing new
  EXPECT_EQ(send(client, "SET CALL 1 DTMF 5"), "ERROR 15 Not possible in the present status");
  EXPECT_EQ(send(client, "SET CALL 1 STATUS INPROGRESS"), "CALL 1 STATUS INPROGRESS");
  // SET and ALTER both append to the call's dtmf. The key refused during the hold is not in it, so
  // the end result is 5#.
  EXPECT_EQ(send(client, "SET CALL 1 DTMF 5"), "CALL 1 DTMF 5");
  EXPECT_EQ(send(client, "ALTER CALL 1 DTMF #"), "ALTER CALL 1 DTMF #");
  runFor(1);  // the duration goes on through the hold
  EXPECT_EQ(send(client, "SET CALL 1 STATUS FINISHED"), "CALL 1 STATUS FINISHED");
  // The run from 5.5 to 6.5 passes one tick, at 6, hence DURATION 3. The repeated hold and the
  // DTMF keys leave no line.
  EXPECT_EQ(take(), "CALL 1 STATUS LOCALHOLD\nCALL 1 STATUS INPROGRESS\nCALL 1 DURATION 3\n"
                    "CALL 1 STATUS FINISHED\nCALLHISTORYCHANGED\n");
  runFor(10);
  EXPECT_TRUE(notes.empty()) << notes.front();  // an ended call ticks no more
  EXPECT_EQ(send(client, "GET CALL 1 DURATION"), "CALL 1 DURATION 3");
  EXPECT_EQ(sim->calls().call(1)->dtmf, "5#");
}

TEST_F(SkypeCallsTest, TheFarSideAnswersAsScripted) {
  struct Case {
    const char* farSide;
    std::vector<std::string> statuses;
  } cases[] = {
      {"far-side alice busy", {"ROUTING", "BUSY"}},
      {"far-side alice fail", {"ROUTING", "FAILED"}},
      {"far-side alice refuse 4", {"ROUTING", "RINGING", "REFUSED"}},
      {"far-side alice answer 0.5 hang-up 2", {"ROUTING", "RINGING", "INPROGRESS", "FINISHED"}},
      // Nobody answers; the user gives up after a while.
      {"far-side alice no-answer", {"ROUTING", "RINGING", "CANCELLED"}},
  };
  for (const Case& c : cases) {
    // Called again by hand for a new simulator and client, so the call has id 1 and notes is empty
    // in each case.
    SetUp();
    ASSERT_EQ(sim->apply(c.farSide), std::nullopt) << c.farSide;
    send(client, "CALL alice");
    // Outlasts the delays in the table, the longest of which is 4 seconds.
    runFor(30);
    // The no-answer call is still ringing here, and finishing it from the caller's side gives
    // CANCELLED. A call that has ended would refuse the command.
    if (!skypesim::SkypeCalls::isFinal(sim->calls().call(1)->status)) send(client, "SET CALL 1 STATUS FINISHED");
    EXPECT_EQ(statusWords(1), c.statuses) << c.farSide;
  }
  // A far side that answers in its own time, by a scenario line.
  SetUp();
  sim->apply("far-side bob no-answer");
  send(client, "CALL bob");
  runFor(20);
  sim->apply("far-answers bob");
  // The answer takes effect at once, without running the clock.
  EXPECT_EQ(statusWords(1), (std::vector<std::string>{"ROUTING", "RINGING", "INPROGRESS"}));
}

TEST_F(SkypeCallsTest, IncomingCallsAreAnsweredRefusedOrMissed) {
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  EXPECT_EQ(take(), "CALL 1 STATUS RINGING\n");
  EXPECT_EQ(send(client, "GET CALL 1 TYPE"), "CALL 1 TYPE INCOMING_P2P");
  // ALTER echoes the command; the new status comes as a notification.
  EXPECT_EQ(send(client, "ALTER CALL 1 ANSWER"), "ALTER CALL 1 ANSWER");
  runFor(1);
  sim->apply("far-hangs-up alice");
  EXPECT_EQ(take(), "CALL 1 STATUS INPROGRESS\nCALL 1 DURATION 1\nCALL 1 STATUS FINISHED\nCALLHISTORYCHANGED\n");

  const int refused = sim->calls().incomingCall("bob");
  // Finishing an incoming call that still rings refuses it, where an outgoing one would become
  // CANCELLED.
  EXPECT_EQ(send(client, "SET CALL " + std::to_string(refused) + " STATUS FINISHED"), "CALL 2 STATUS REFUSED");

  // A number calls and gives up: a missed call, unseen until the user has looked.
  const int missed = sim->calls().incomingCall("+4930123456");
  // The partner is a number with a leading +, so the type is PSTN and PSTN_NUMBER is filled.
  EXPECT_EQ(send(client, "GET CALL 3 TYPE"), "CALL 3 TYPE INCOMING_PSTN");
  EXPECT_EQ(send(client, "GET CALL 3 PSTN_NUMBER"), "CALL 3 PSTN_NUMBER +4930123456");
  take();
  // The hang-up that finished alice's answered call leaves an unanswered one MISSED, and with it
  // unseen.
  EXPECT_TRUE(sim->calls().farSideHangsUp(missed));
  EXPECT_EQ(take(), "CALL 3 STATUS MISSED\nCALL 3 SEEN FALSE\nCALLHISTORYCHANGED\n");
  EXPECT_EQ(send(client, "SEARCH MISSEDCALLS"), "CALLS 3");
  EXPECT_EQ(send(client, "SET CALL 3 SEEN TRUE"), "CALL 3 SEEN TRUE");
  // Without a value SEEN means TRUE; the flag is already set, so nothing is told.
  EXPECT_EQ(send(client, "SET CALL 3 SEEN"), "CALL 3 SEEN TRUE");
  EXPECT_EQ(take(), "CALL 3 SEEN TRUE\n");  // once: only a real change is told
  // An empty result keeps the space after CALLS.
  EXPECT_EQ(send(client, "SEARCH MISSEDCALLS"), "CALLS ");
  EXPECT_EQ(send(client, "SEARCH ACTIVECALLS"), "CALLS ");
}

TEST_F(SkypeCallsTest, ConferenceCallsShareTheFirstCallsId) {
  // One call is made for each partner, but the reply names only the first.
  EXPECT_EQ(send(client, "CALL alice, bob"), "CALL 1 STATUS UNPLACED");
  // Past second 3, when both partners have answered.
  runFor(3.5);
  EXPECT_EQ(statusWords(2), (std::vector<std::string>{"ROUTING", "RINGING", "INPROGRESS"}));
  // Participants count from 0, so with two of them index 2 is out of range. An entry gives handle,
  // type, status and display name.
  const std::pair<const char*, const char*> properties[] = {
      {"GET CALL 1 CONF_ID", "CALL 1 CONF_ID 1"},
      {"GET CALL 2 CONF_ID", "CALL 2 CONF_ID 1"},
      {"GET CALL 1 CONF_PARTICIPANTS_COUNT", "CALL 1 CONF_PARTICIPANTS_COUNT 2"},
      {"GET CALL 1 CONF_PARTICIPANT 0", "CALL 1 CONF_PARTICIPANT 0 alice OUTGOING_P2P INPROGRESS Ally"},
      {"GET CALL 1 CONF_PARTICIPANT 1", "CALL 1 CONF_PARTICIPANT 1 bob OUTGOING_P2P INPROGRESS Bob Jones"},
      {"GET CALL 1 CONF_PARTICIPANT 2", "ERROR 12 Invalid value"},
  };
  for (const auto& [command, reply] : properties) EXPECT_EQ(send(client, command), reply);

  // An incoming call joins the conference.
  const int third = sim->calls().incomingCall("dave");
  send(client, "SET CALL 3 STATUS INPROGRESS");
  take();
  // Joined through call 2, yet the id told is 1: the call takes over the conference of the call
  // named, not that call's own id.
  EXPECT_EQ(send(client, "ALTER CALL " + std::to_string(third) + " JOIN_CONFERENCE 2"), "ALTER CALL 3 JOIN_CONFERENCE 2");
  EXPECT_EQ(take(), "CALL 3 CONF_ID 1\n");
  EXPECT_EQ(send(client, "GET CALL 3 CONF_PARTICIPANTS_COUNT"), "CALL 3 CONF_PARTICIPANTS_COUNT 3");
}

TEST_F(SkypeCallsTest, HistoryIsListedNewestFirstWithEveryPropertyTheScreensRead) {
  // Loaded in the order 120, 98, 99 but listed as 120, 99, 98, with falling timestamps. Call 120
  // has no TYPE and reads INCOMING_P2P. The MISSED call starts with SEEN FALSE, the FINISHED one
  // with TRUE.
  ASSERT_EQ(sim->loadScenario(R"(
CALL 120 PARTNER_HANDLE alice
CALL 120 PARTNER_DISPNAME Ally
CALL 120 TIMESTAMP 1767600000
CALL 120 DURATION 65
CALL 120 STATUS FINISHED
CALL 98 PARTNER_HANDLE +4930123
CALL 98 TYPE OUTGOING_PSTN
CALL 98 TIMESTAMP 1767500000
CALL 98 STATUS FINISHED
CALL 99 PARTNER_HANDLE bob
CALL 99 TIMESTAMP 1767550000
CALL 99 STATUS MISSED
)"),
            std::nullopt);
  send(client, "CALL bob");  // live calls are listed too, and get the next id
  const std::pair<const char*, const char*> replies[] = {
      {"SEARCH CALLS", "CALLS 121, 120, 99, 98"},
      {"SEARCH CALLS bob", "CALLS 121, 99"},
      {"SEARCH MISSEDCALLS", "CALLS 99"},
      {"GET CALL 120 TIMESTAMP", "CALL 120 TIMESTAMP 1767600000"},
      {"GET CALL 120 PARTNER_HANDLE", "CALL 120 PARTNER_HANDLE alice"},
      {"GET CALL 120 PARTNER_DISPNAME", "CALL 120 PARTNER_DISPNAME Ally"},
      {"GET CALL 120 STATUS", "CALL 120 STATUS FINISHED"},
      {"GET CALL 120 TYPE", "CALL 120 TYPE INCOMING_P2P"},
      {"GET CALL 120 DURATION", "CALL 120 DURATION 65"},
      {"GET CALL 120 SEEN", "CALL 120 SEEN TRUE"},
      {"GET CALL 120 CONF_ID", "CALL 120 CONF_ID 0"},
      {"GET CALL 120 CONF_PARTICIPANTS_COUNT", "CALL 120 CONF_PARTICIPANTS_COUNT 0"},
      {"GET CALL 99 SEEN", "CALL 99 SEEN FALSE"},
  };
  for (const auto& [command, reply] : replies) EXPECT_EQ(send(client, command), reply) << command;

  take();
  ASSERT_EQ(sim->apply("clear-history"), std::nullopt);
  sim->apply("clear-history");  // nothing left to clear: nothing to tell
  EXPECT_EQ(take(), "CALLHISTORYCHANGED\n");
  // Only the ended calls are cleared; the live one to bob stays.
  EXPECT_EQ(send(client, "SEARCH CALLS"), "CALLS 121");
}

TEST_F(SkypeCallsTest, MalformedOrImpossibleCallCommandsAreRefused) {
  send(client, "CALL alice");
  // The answer would come at second 3. The clock is not run again in this test, so the call is
  // unanswered through the whole table.
  runFor(1.5);  // ringing
  // Makes call 7, already ended, for the row that tries to finish it again.
  sim->calls().setProperty(7, "STATUS", "FINISHED");
  // An id that is no number, or too large like the one of all nines, is a syntax error; a readable
  // id with no call gives 13. A wrong value gives 12, and a valid one that does not fit the call's
  // status gives 15. JOIN_CONFERENCE differs: its x gives 13, not a syntax error.
  const std::pair<const char*, const char*> cases[] = {
      {"CALL", "ERROR 20 Empty target not allowed"},
      {"CALL , ,", "ERROR 20 Empty target not allowed"},
      {"CALL al ice", "ERROR 1 General syntax error"},
      {"GET CALL", "ERROR 1 General syntax error"},
      {"GET CALL one STATUS", "ERROR 1 General syntax error"},
      {"GET CALL 99999999999999999999 STATUS", "ERROR 1 General syntax error"},
      {"GET CALL 1", "ERROR 1 General syntax error"},
      {"GET CALL 42 STATUS", "ERROR 13 Unknown call"},
      {"GET CALL 1 COLOUR", "ERROR 14 Invalid property"},
      {"GET CALL 1 STATUS NOW", "ERROR 14 Invalid property"},
      {"GET CALL 1 CONF_PARTICIPANT", "ERROR 12 Invalid value"},
      {"SET CALL 1 STATUS BUSY", "ERROR 12 Invalid value"},
      {"SET CALL 1 STATUS", "ERROR 12 Invalid value"},
      {"SET CALL 1 STATUS ONHOLD", "ERROR 15 Not possible in the present status"},  // not answered yet
      {"SET CALL 1 DTMF 55", "ERROR 12 Invalid value"},
      {"SET CALL 1 SEEN MAYBE", "ERROR 12 Invalid value"},
      {"SET CALL 1 PARTNER_HANDLE bob", "ERROR 14 Invalid property"},
      {"SET CALL 7 STATUS FINISHED", "ERROR 15 Not possible in the present status"},
      {"ALTER CALL 1 ANSWER", "ERROR 15 Not possible in the present status"},  // our own outgoing call
      {"ALTER CALL 1 RESUME", "ERROR 15 Not possible in the present status"},
      {"ALTER CALL 1 DANCE", "ERROR 19 ALTER: invalid WHAT"},
      {"ALTER CALL 1 JOIN_CONFERENCE 1", "ERROR 15 Not possible in the present status"},
      {"ALTER CALL 1 JOIN_CONFERENCE x", "ERROR 13 Unknown call"},
      {"ALTER CALL 1", "ERROR 1 General syntax error"},
      {"ALTER TELEPHONE 1 ANSWER", "ERROR 19 ALTER: invalid WHAT"},
      {"SEARCH ACTIVECALLS alice", "ERROR 3 SEARCH: unknown WHAT"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(send(client, command), reply) << command;
  // None of the refused commands has changed the call.
  EXPECT_EQ(sim->calls().call(1)->status, "RINGING");
  // The end, from the caller: an unanswered call is cancelled.
  EXPECT_EQ(send(client, "ALTER CALL 1 END HANGUP"), "ALTER CALL 1 END HANGUP");
  EXPECT_EQ(sim->calls().call(1)->status, "CANCELLED");
}

// The control center asks about a call it has not seen yet from within its notification
// handler, synchronously, before it applies the text.
class AskingDelegate : public kavro::test::RecordingDelegate {
 public:
  void skypeNotificationReceived(const std::string& text) override {
    RecordingDelegate::skypeNotificationReceived(text);
    // Matches only the ringing of call 1, so the three questions go out once.
    if (text.rfind("CALL 1 STATUS RINGING", 0) == 0) {
      // The commands are sent and answered while the notification is still being handled. A
      // missing answer is stored as a dash, so the count still reaches three and the comparison
      // shows which one is absent.
      for (const char* property : {"TYPE", "STATUS", "PARTNER_HANDLE"})
        answers.push_back(skypeapi::SkypeAPI::sendSkypeCommand(std::string("GET CALL 1 ") + property).value_or("-"));
    }
  }
  std::vector<std::string> answers;
};

TEST_F(SkypeCallsTest, ClientMayAskAboutACallWhileBeingToldOfIt) {
  AskingDelegate delegate;
  skypeapi::SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(*sim));
  // Set before connect, so that the delegate receives the attach response waited for below.
  skypeapi::SkypeAPI::setSkypeDelegate(&delegate);
  skypeapi::SkypeAPI::connect();
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return delegate.has("attach 1"); }, foundation::seconds(10)));
  sim->apply("call-from alice");
  ASSERT_TRUE(RunLoop::current().runUntil([&] { return delegate.answers.size() == 3; }, foundation::seconds(10)));
  EXPECT_EQ(delegate.answers, (std::vector<std::string>{"CALL 1 TYPE INCOMING_P2P", "CALL 1 STATUS RINGING",
                                                        "CALL 1 PARTNER_HANDLE alice"}));
}

}  // namespace
