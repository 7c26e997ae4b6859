// The simulator in process: its command forms, its notifications, and attaching through SkypeAPI
// over the in-process transport, on the virtual clock.
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/skype/InProcessTransport.h"
#include "simulators/skype/SkypeSimulator.h"
#include "tests/simulators/skype/SkypeTestSupport.h"

using foundation::Clock;
using foundation::RunLoop;
using kavro::test::RecordingDelegate;
using skypeapi::SkypeAPI;
using skypesim::SkypeSimulator;
using skypesim::SkypeUser;

namespace {

class SkypeSimulatorTest : public kavro::test::SkypeSimulatorFixture {
 protected:
  void SetUp() override {
    SkypeSimulatorFixture::SetUp();
    sim->setCurrentUserHandle("carol");
    sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
    sim->addUser({"bob", "Bob Jones", "", "AWAY", 3});
    sim->addUser({"carol", "Carol King", "", "ONLINE", 3});   // the current user: no friend of her own
    sim->addUser({"dave", "Dave Pending", "", "OFFLINE", 2});  // not yet a contact
  }

  // SkypeAPI on the in-process transport, the delegate set from this (the main) thread.
  void useSkypeAPI() {
    SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(*sim));
    SkypeAPI::setSkypeDelegate(&delegate);
  }
  bool runUntil(const std::function<bool()>& pred, double seconds = 30) {
    return RunLoop::current().runUntil(pred, foundation::seconds(seconds));
  }

  RecordingDelegate delegate;
};

TEST_F(SkypeSimulatorTest, AnswersInTheClientsEchoForm) {
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"GET SKYPEVERSION", "SKYPEVERSION 2.2.0.35"},
      {"GET AUDIO_IN", "AUDIO_IN Built-in Microphone"},
      {"GET AUDIO_OUT", "AUDIO_OUT Built-in Output"},
      {"GET MUTE", "MUTE OFF"},
      {"GET CURRENTUSERHANDLE", "CURRENTUSERHANDLE carol"},
      {"GET USERSTATUS", "USERSTATUS ONLINE"},
      {"SEARCH FRIENDS", "USERS alice, bob"},
      {"GET USER alice HANDLE", "USER alice HANDLE alice"},
      {"GET USER alice FULLNAME", "USER alice FULLNAME Alice Smith"},
      {"GET USER alice DISPLAYNAME", "USER alice DISPLAYNAME Ally"},
      {"GET USER bob DISPLAYNAME", "USER bob DISPLAYNAME "},
      {"GET USER bob ONLINESTATUS", "USER bob ONLINESTATUS AWAY"},
      {"GET USER dave BUDDYSTATUS", "USER dave BUDDYSTATUS 2"},
      {"SET AUDIO_IN USB Headset Microphone", "AUDIO_IN USB Headset Microphone"},
      {"SET MUTE ON", "MUTE ON"},
      {"SET USERSTATUS AWAY", "USERSTATUS AWAY"},
      {"PING", "PONG"},
      {"PROTOCOL 99", "PROTOCOL 7"},
      {"PROTOCOL 5", "PROTOCOL 5"},
      // What it does not know, and malformed text.
      {"GET USER nobody FULLNAME", "ERROR 9 Unknown user"},
      {"GET USER alice", "ERROR 1 General syntax error"},
      {"GET USER alice SHOESIZE", "ERROR 10 GET USER: invalid property"},
      {"GET WEATHER", "ERROR 7 GET: invalid WHAT"},
      {"GET", "ERROR 7 GET: invalid WHAT"},
      {"SEARCH WEATHER", "ERROR 3 SEARCH: unknown WHAT"},
      {"SET MUTE MAYBE", "ERROR 12 Invalid value"},
      {"SET USERSTATUS SLEEPY", "ERROR 12 Invalid value"},
      {"SET SKYPEVERSION 9", "ERROR 11 SET: invalid WHAT"},
      {"FROBNICATE", "ERROR 2 Unknown command"},
      {"get audio_in", "ERROR 2 Unknown command"},
      {"", "ERROR 1 General syntax error"},
      {"GET AUDIO_IN\nGET MUTE", "ERROR 1 General syntax error"},
      {"PROTOCOL seven", "ERROR 1 General syntax error"},
      {"PROTOCOL -1", "ERROR 1 General syntax error"},
      {"NAME", "ERROR 1 General syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(send(client, c.command), c.reply) << "command: " << c.command;
}

// The signed-in user is a user like any other to "GET USER", with or without a record of its
// own: the names from the profile (or the record), the online status following the user status.
TEST_F(SkypeSimulatorTest, AnswersForTheSignedInUser) {
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  sim->setCurrentUserHandle("erin");  // no user record
  sim->profile().setProperty("FULLNAME", "Erin Hale");
  const std::pair<const char*, const char*> cases[] = {
      {"GET USER erin HANDLE", "USER erin HANDLE erin"},
      {"GET USER erin FULLNAME", "USER erin FULLNAME Erin Hale"},
      {"GET USER erin DISPLAYNAME", "USER erin DISPLAYNAME "},
      {"GET USER erin ONLINESTATUS", "USER erin ONLINESTATUS ONLINE"},
      {"GET USER erin BUDDYSTATUS", "USER erin BUDDYSTATUS 0"},
      {"GET USER erin IS_CF_ACTIVE", "USER erin IS_CF_ACTIVE FALSE"},
      {"SET USERSTATUS DND", "USERSTATUS DND"},
      {"GET USER erin ONLINESTATUS", "USER erin ONLINESTATUS DND"},
      {"SET USERSTATUS LOGGEDOUT", "USERSTATUS LOGGEDOUT"},
      {"GET USER erin ONLINESTATUS", "USER erin ONLINESTATUS OFFLINE"},
      {"GET USER erin SHOESIZE", "ERROR 10 GET USER: invalid property"},
      // With a record of its own (carol), the record's names; the status still the user status.
      {"GET USER carol FULLNAME", "USER carol FULLNAME Carol King"},
      {"SET USERSTATUS AWAY", "USERSTATUS AWAY"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(send(client, command), reply) << command;
  sim->setCurrentUserHandle("carol");
  EXPECT_EQ(send(client, "GET USER carol ONLINESTATUS"), "USER carol ONLINESTATUS AWAY");
}

TEST_F(SkypeSimulatorTest, OnlyAnAttachedClientIsServedAndNotified) {
  std::vector<std::string> strangerNotes;
  auto stranger = addClient(strangerNotes);
  EXPECT_EQ(send(stranger, "GET AUDIO_IN"), "ERROR 68 Access denied");
  EXPECT_EQ(send(stranger, "PROTOCOL 7"), "ERROR 68 Access denied");

  std::vector<std::string> notes;
  auto client = addClient(notes);
  EXPECT_EQ(send(client, "NAME Test"), "OK");
  EXPECT_EQ(send(client, "PROTOCOL 7"), "PROTOCOL 7");
  // The greeting goes to the newcomer only.
  EXPECT_EQ(notes, (std::vector<std::string>{"CONNSTATUS ONLINE", "CURRENTUSERHANDLE carol", "USERSTATUS ONLINE"}));
  sim->setMute(true);
  EXPECT_EQ(notes.back(), "MUTE ON");
  EXPECT_TRUE(strangerNotes.empty());
  // Every command is recorded, the refused ones too; replies are not.
  EXPECT_EQ(sim->commands(), (std::vector<std::string>{"GET AUDIO_IN", "PROTOCOL 7", "NAME Test", "PROTOCOL 7"}));
}

TEST_F(SkypeSimulatorTest, NotifiesRealChangesOnly) {
  std::vector<std::string> a, b;
  auto first = attachedClient(a);
  attachedClient(b);

  EXPECT_EQ(send(first, "SET AUDIO_IN Built-in Microphone"), "AUDIO_IN Built-in Microphone");  // already so
  EXPECT_EQ(send(first, "SET MUTE OFF"), "MUTE OFF");
  sim->setAudioOut("Built-in Output");
  sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
  EXPECT_FALSE(sim->setUserProperty("alice", "ONLINESTATUS", "SLEEPING"));
  EXPECT_TRUE(a.empty()) << a.front();

  EXPECT_EQ(send(first, "SET AUDIO_IN USB Headset"), "AUDIO_IN USB Headset");
  EXPECT_EQ(send(first, "SET AUDIO_IN USB Headset"), "AUDIO_IN USB Headset");
  sim->setMute(true);
  sim->setMute(true);
  EXPECT_FALSE(sim->apply("USER bob ONLINESTATUS ONLINE"));
  sim->addUser({"erin", "Erin Ray", "", "OFFLINE", 3});  // a new contact: what differs from a blank one
  sim->setUserStatus("DND");
  sim->notify("CALL 12 STATUS RINGING");

  const std::vector<std::string> expected{"AUDIO_IN USB Headset",   "MUTE ON", "USER bob ONLINESTATUS ONLINE",
                                          "USER erin FULLNAME Erin Ray", "USERSTATUS DND", "CALL 12 STATUS RINGING"};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);  // the setter hears of its own change like everyone else
}

TEST_F(SkypeSimulatorTest, AttachesThroughSkypeAPIAndDeliversOnTheMainLoop) {
  useSkypeAPI();
  EXPECT_TRUE(SkypeAPI::isSkypeAvailable());
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
  runUntil([&] { return delegate.events.size() >= 4; });
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"attach 1", "notify CONNSTATUS ONLINE",
                                                        "notify CURRENTUSERHANDLE carol", "notify USERSTATUS ONLINE"}));
  EXPECT_EQ(sim->commands(), (std::vector<std::string>{"NAME Kavro Test"}));

  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET USER alice FULLNAME"), "USER alice FULLNAME Alice Smith");
  // A change made by the command comes back as a notification, after the reply, on the loop.
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("SET MUTE ON"), "MUTE ON");
  EXPECT_FALSE(delegate.has("notify MUTE ON"));
  ASSERT_TRUE(runUntil([&] { return delegate.has("notify MUTE ON"); }));

  // Disconnected, notifications stop until the next attach.
  SkypeAPI::disconnect();
  sim->setMute(false);
  RunLoop::current().runUntilIdle();
  EXPECT_FALSE(delegate.has("notify MUTE OFF"));
  EXPECT_FALSE(delegate.calledOnOtherThread);
}

// The attach asks for no protocol of its own: the only "PROTOCOL n" the client hears is the one
// the program sends (the control center 5, the console 2), and the program is served in that form.
TEST_F(SkypeSimulatorTest, AttachLeavesTheProtocolToTheProgram) {
  useSkypeAPI();
  for (const int protocol : {5, 2}) {
    SCOPED_TRACE(protocol);
    const size_t before = sim->commands().size();
    SkypeAPI::connect();
    ASSERT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
    const std::string request = "PROTOCOL " + std::to_string(protocol);
    EXPECT_EQ(SkypeAPI::sendSkypeCommand(request), request);
    const auto commands = sim->commands();
    std::vector<std::string> asked;
    for (size_t i = before; i < commands.size(); ++i) {
      if (commands[i].rfind("PROTOCOL", 0) == 0) asked.push_back(commands[i]);
    }
    EXPECT_EQ(asked, std::vector<std::string>{request});
    // Only a client of protocol 2 hears its answers as notifications as well.
    delegate.events.clear();
    EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), "MUTE OFF");
    RunLoop::current().runUntilIdle();
    EXPECT_EQ(delegate.has("notify MUTE OFF"), protocol == 2);

    // Skype quits and comes back: the next attach starts afresh.
    sim->goAway();
    sim->comeBack();
    ASSERT_TRUE(runUntil([&] { return delegate.has("available"); }));
    delegate.events.clear();
  }
}

TEST_F(SkypeSimulatorTest, ServesOlderAndNewerClientsAtOnceEachInItsForm) {
  std::vector<std::string> older, newer;
  auto console = addClient(older);
  auto center = addClient(newer);
  for (auto [client, protocol] : {std::pair{console, "PROTOCOL 2"}, std::pair{center, "PROTOCOL 5"}}) {
    EXPECT_EQ(send(client, "NAME Test"), "OK");
    EXPECT_EQ(send(client, protocol), protocol);
  }
  EXPECT_EQ(sim->protocolOf(console), 2);
  EXPECT_EQ(sim->protocolOf(center), 5);
  older.clear();
  newer.clear();
  auto call = sim->calls().incomingCall("alice");
  older.clear();
  newer.clear();
  const std::string id = std::to_string(call);

  struct Case {
    std::string command, reply;
  } cases[] = {
      {"GET USERSTATUS", "USERSTATUS ONLINE"},
      {"GET USER alice FULLNAME ", "USER alice FULLNAME Alice Smith"},  // the blank they end a request with
      {"MUTE ON", "MUTE ON"},
      {"MUTE LOUD", "ERROR 12 Invalid value"},
      {"HOOK ON", "HOOK ON"},
      {"MINIMIZE", "MINIMIZE"},
      {"OPEN IM alice", "OPEN IM alice"},
      {"OPEN IM", "ERROR 1 General syntax error"},
      {"MESSAGE bob I am recording this call", "MESSAGE 1 STATUS SENDING"},
      {"MESSAGE bob", "ERROR 1 General syntax error"},
      {"GET CALL 999 STATUS", "ERROR 13 Unknown call"},
  };
  for (const Case& c : cases) EXPECT_EQ(send(console, c.command), c.reply) << c.command;
  RunLoop::current().runUntilIdle();
  ASSERT_EQ(sim->chats().messages().size(), 1u);
  EXPECT_EQ(sim->chats().messages()[0].body, "I am recording this call");
  EXPECT_EQ(sim->chats().chats()[0].members, (std::vector<std::string>{"carol", "bob"}));
  // The older client hears every answer, each change and the message sent in its form; the
  // newer one only the changes, in its own.
  std::vector<std::string> expectedOlder;
  for (const Case& c : cases) {
    if (c.command == "MUTE ON") expectedOlder.push_back("MUTE ON");  // the change, then the answer
    expectedOlder.push_back(c.reply);
  }
  expectedOlder.push_back("MESSAGE 1 STATUS SENT");
  EXPECT_EQ(older, expectedOlder);
  EXPECT_EQ(newer, (std::vector<std::string>{"MUTE ON", "CHATMESSAGE 1 STATUS SENT"}));

  // Joining a conference the older way answers in the form of a property set.
  newer.clear();
  EXPECT_EQ(send(console, "ALTER CALL " + id + " ANSWER"), "ALTER CALL " + id + " ANSWER");
  const int second = sim->calls().incomingCall("bob");
  EXPECT_EQ(send(console, "ALTER CALL " + std::to_string(second) + " ANSWER"),
            "ALTER CALL " + std::to_string(second) + " ANSWER");
  EXPECT_EQ(send(console, "SET CALL " + std::to_string(second) + " JOIN_CONFERENCE " + id),
            "CALL " + std::to_string(second) + " JOIN_CONFERENCE " + id);
  EXPECT_EQ(sim->calls().call(second)->confId, call);
  EXPECT_EQ(send(console, "SET CALL 999 JOIN_CONFERENCE " + id), "ERROR 13 Unknown call");
}

TEST_F(SkypeSimulatorTest, RefusedAttachGivesCodeZeroOnce) {
  useSkypeAPI();
  sim->refuseNextAttach();
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.has("attach 0"); }));
  sim->setMute(true);
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(delegate.events, std::vector<std::string>{"attach 0"});  // no PROTOCOL, no notifications
  EXPECT_EQ(sim->commands(), std::vector<std::string>{"NAME Kavro Test"});

  SkypeAPI::connect();
  EXPECT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
}

TEST_F(SkypeSimulatorTest, DelayedAttachAnswersOnTheClock) {
  useSkypeAPI();
  sim->delayNextAttach(foundation::seconds(3));
  const auto start = Clock::now();
  SkypeAPI::connect();
  SkypeAPI::connect();  // while one attach is under way, another is not started
  runUntil([] { return false; }, 2.9);
  EXPECT_TRUE(delegate.events.empty());
  // The client is not blocked meanwhile: other commands get their answers.
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("PING"), "ERROR 68 Access denied");
  ASSERT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
  EXPECT_EQ(Clock::now() - start, foundation::seconds(3));
  EXPECT_EQ(sim->commands(), (std::vector<std::string>{"NAME Kavro Test", "PING"}));
}

TEST_F(SkypeSimulatorTest, GoingAwayAndComingBackReachTheDelegate) {
  useSkypeAPI();
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));

  sim->goAway();
  EXPECT_FALSE(SkypeAPI::isSkypeAvailable());
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return delegate.has("unavailable"); }));

  sim->comeBack();
  ASSERT_TRUE(runUntil([&] { return delegate.has("available"); }));
  EXPECT_TRUE(SkypeAPI::isSkypeAvailable());
  // Coming back does not attach anyone by itself.
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), "ERROR 68 Access denied");
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.count("attach 1") == 2; }));
  EXPECT_EQ(SkypeAPI::sendSkypeCommand("GET MUTE"), "MUTE OFF");
}

TEST_F(SkypeSimulatorTest, GoingAwayDuringADelayedAttachRefusesIt) {
  useSkypeAPI();
  sim->delayNextAttach(foundation::seconds(5));
  SkypeAPI::connect();
  runUntil([] { return false; }, 1);
  sim->goAway();
  runUntil([] { return false; }, 10);
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"unavailable"}));
  // The abandoned attach does not block the next one.
  sim->comeBack();
  SkypeAPI::connect();
  EXPECT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
}

TEST_F(SkypeSimulatorTest, CommandsFromSeveralThreadsGetTheirOwnReplies) {
  useSkypeAPI();
  SkypeAPI::connect();
  ASSERT_TRUE(runUntil([&] { return delegate.has("attach 1"); }));
  constexpr int kThreads = 4, kEach = 25;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string handle = "u" + std::to_string(t) + "_" + std::to_string(i);
      sim->addUser({handle, "Name of " + handle, "", "ONLINE", 3});
    }
  }
  std::atomic<int> wrong{0};
  int done = 0;  // counted on the main loop, which the threads wake up with it
  std::vector<foundation::Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong, &done] {
      for (int i = 0; i < kEach; ++i) {
        const std::string handle = "u" + std::to_string(t) + "_" + std::to_string(i);
        if (SkypeAPI::sendSkypeCommand("GET USER " + handle + " FULLNAME") != "USER " + handle + " FULLNAME Name of " + handle)
          ++wrong;
      }
      RunLoop::main().perform([&done] { ++done; });
    });
  }
  ASSERT_TRUE(runUntil([&] { return done == kThreads; }));
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(SkypeSimulatorTest, ScenarioSetsStateAndRunsTimedEvents) {
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  const size_t before = sim->traffic().size();
  ASSERT_EQ(sim->loadScenario(R"(# a small world
SKYPEVERSION 5.0.0.7994
AUDIO_IN  KAVRO Microphone with tovaCAP
USER frank FULLNAME Frank Li
USER frank ONLINESTATUS ONLINE

at 2.5 USER frank ONLINESTATUS AWAY
at 1 MUTE ON
at 4 notify CALL 7 STATUS RINGING
at 6 go-away
)"),
            std::nullopt);
  EXPECT_EQ(send(client, "GET SKYPEVERSION"), "SKYPEVERSION 5.0.0.7994");
  EXPECT_EQ(send(client, "GET AUDIO_IN"), "AUDIO_IN KAVRO Microphone with tovaCAP");  // spacing after the keyword is not part of the value
  EXPECT_EQ(send(client, "SEARCH FRIENDS"), "USERS alice, bob, frank");

  const auto start = Clock::now();
  ASSERT_TRUE(runUntil([&] { return !sim->isRunning(); }));
  EXPECT_EQ(Clock::now() - start, foundation::seconds(6));
  std::vector<std::pair<double, std::string>> timed;
  for (size_t i = before; i < sim->traffic().size(); ++i) {
    const auto& t = sim->traffic()[i];
    if (t.direction == skypesim::SkypeTraffic::Direction::Notification)
      timed.emplace_back(foundation::toSeconds(t.at - start), t.text);
  }
  EXPECT_EQ(timed, (std::vector<std::pair<double, std::string>>{{0, "AUDIO_IN KAVRO Microphone with tovaCAP"},
                                                                {0, "USER frank FULLNAME Frank Li"},
                                                                {0, "USER frank ONLINESTATUS ONLINE"},
                                                                {1, "MUTE ON"},
                                                                {2.5, "USER frank ONLINESTATUS AWAY"},
                                                                {4, "CALL 7 STATUS RINGING"}}));
}

TEST_F(SkypeSimulatorTest, WrongScenarioLineIsNamedAndNothingApplies) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"MUTE ON\nMUTE SOMETIMES\n", "line 2: MUTE is ON or OFF"},
      {"at soon MUTE ON\n", "line 1: \"at\" needs seconds"},
      {"at -1 MUTE ON\n", "line 1: \"at\" needs seconds"},
      {"MUTE ON\n\n# note\nUSER bob SHOESIZE 44\n", "line 4: expected USER <handle> FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS|IS_CF_ACTIVE <value>"},
      {"USER bob BUDDYSTATUS 7\n", "line 1: expected USER <handle> FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS|IS_CF_ACTIVE <value>"},
      {"USERSTATUS NAPPING\n", "line 1: unknown user status \"NAPPING\""},
      {"delay-attach later\n", "line 1: delay-attach needs seconds"},
      {"notify\n", "line 1: notify needs a text"},
      {"make coffee\n", "line 1: unknown action \"make coffee\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim->loadScenario(c.text), c.error) << c.text;
  }
  EXPECT_FALSE(sim->mute());  // the good lines before a wrong one were not applied either
  EXPECT_EQ(sim->loadScenarioFile("/nonexistent/scenario"), "cannot read /nonexistent/scenario");
}

}  // namespace
