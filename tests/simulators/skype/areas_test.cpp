// Chats, contact groups, voicemails, the profile and call forwarding in the simulated client.
#include <gtest/gtest.h>

#include <regex>

#include "platform/foundation/RunLoop.h"
#include "tests/simulators/skype/SkypeTestSupport.h"

using foundation::Clock;
using foundation::RunLoop;

namespace {

// Runs text commands against a simulated client preloaded with users, groups, voicemails and a
// balance, and checks replies and notifications. SetUp loads the scenario first and attaches one
// client afterwards, so notes starts empty. Replies come back from send, while notifications
// gather in notes until take empties them, so a test calls take between steps it wants to tell
// apart. Statuses that take time move only when the run loop runs the virtual clock.
class SkypeAreasTest : public kavro::test::SkypeSimulatorFixture {
 protected:
  void SetUp() override {
    // The base SetUp creates sim, so it has to run before loadScenario uses it.
    SkypeSimulatorFixture::SetUp();
    // Bob gets no IS_CF_ACTIVE, group 12 no TYPE and voicemail 3 no STATUS; the first test reads
    // the defaults of these.
    ASSERT_EQ(sim->loadScenario(R"(
CURRENTUSERHANDLE carol
USER alice FULLNAME Alice Smith
USER alice IS_CF_ACTIVE TRUE
USER bob FULLNAME Bob Jones
GROUP 12 DISPLAYNAME Family
GROUP 12 USERS alice, bob
GROUP 13 TYPE ONLINE_FRIENDS
GROUP 14 DISPLAYNAME Hidden
GROUP 14 VISIBLE FALSE
VOICEMAIL 3 PARTNER_HANDLE alice
VOICEMAIL 3 TIMESTAMP 1767500000
VOICEMAIL 3 DURATION 12
VOICEMAIL 4 PARTNER_HANDLE bob
VOICEMAIL 4 STATUS NOTDOWNLOADED
VOICEMAIL 4 DURATION 5
PROFILE PSTN_BALANCE 1234
PROFILE PSTN_BALANCE_CURRENCY USD
)"),
              std::nullopt);
    client = attachedClient(notes);
  }
  std::string take() { return drain(notes); }

  // The client's callback holds a reference to this vector, so it must stay in place as long as
  // the client can be notified.
  std::vector<std::string> notes;
  skypesim::SkypeSimulator::ClientId client = 0;
};

TEST_F(SkypeAreasTest, AnswersTheScreensLoadingQueries) {
  // The defaults show as FALSE for bob, CUSTOM_GROUP for group 12 and UNPLAYED for voicemail 3. An
  // empty value keeps the space after the property name, as for group 14's users. VISIBLE FALSE
  // does not take group 14 out of SEARCH GROUPS. An unknown id gives error 17 for a group and 18
  // for a voicemail, while an id that is no number is a syntax error.
  const std::pair<const char*, const char*> cases[] = {
      {"GET USER alice IS_CF_ACTIVE", "USER alice IS_CF_ACTIVE TRUE"},
      {"GET USER bob IS_CF_ACTIVE", "USER bob IS_CF_ACTIVE FALSE"},
      {"SEARCH GROUPS", "GROUPS 12, 13, 14"},
      {"SEARCH GROUPS CUSTOM", "GROUPS 12, 14"},
      {"SEARCH GROUPS HARDWIRED", "GROUPS 13"},
      {"GET GROUP 12 TYPE", "GROUP 12 TYPE CUSTOM_GROUP"},
      {"GET GROUP 12 VISIBLE", "GROUP 12 VISIBLE TRUE"},
      {"GET GROUP 12 DISPLAYNAME", "GROUP 12 DISPLAYNAME Family"},
      {"GET GROUP 12 USERS", "GROUP 12 USERS alice, bob"},
      {"GET GROUP 12 NROFUSERS", "GROUP 12 NROFUSERS 2"},
      {"GET GROUP 13 TYPE", "GROUP 13 TYPE ONLINE_FRIENDS"},
      {"GET GROUP 14 VISIBLE", "GROUP 14 VISIBLE FALSE"},
      {"GET GROUP 14 USERS", "GROUP 14 USERS "},
      {"SEARCH VOICEMAILS", "VOICEMAILS 3, 4"},
      {"GET VOICEMAIL 3 TIMESTAMP", "VOICEMAIL 3 TIMESTAMP 1767500000"},
      {"GET VOICEMAIL 3 PARTNER_HANDLE", "VOICEMAIL 3 PARTNER_HANDLE alice"},
      {"GET VOICEMAIL 3 PARTNER_DISPNAME", "VOICEMAIL 3 PARTNER_DISPNAME "},
      {"GET VOICEMAIL 3 STATUS", "VOICEMAIL 3 STATUS UNPLAYED"},
      {"GET VOICEMAIL 3 TYPE", "VOICEMAIL 3 TYPE VMTYPE_INCOMING"},
      {"GET VOICEMAIL 3 DURATION", "VOICEMAIL 3 DURATION 12"},
      {"GET PROFILE PSTN_BALANCE", "PROFILE PSTN_BALANCE 1234"},
      {"GET PROFILE PSTN_BALANCE_CURRENCY", "PROFILE PSTN_BALANCE_CURRENCY USD"},
      {"SET USERSTATUS INVISIBLE", "USERSTATUS INVISIBLE"},
      {"FOCUS", "FOCUS"},
      {"BTN_RELEASED YES", "BTN_RELEASED YES"},
      {"OPEN CHAT alice", "OPEN CHAT alice"},
      // Errors.
      {"SEARCH GROUPS SOME", "ERROR 12 Invalid value"},
      {"GET GROUP 99 TYPE", "ERROR 17 Unknown group"},
      {"GET GROUP 12 COLOUR", "ERROR 14 Invalid property"},
      {"GET GROUP twelve TYPE", "ERROR 1 General syntax error"},
      {"GET VOICEMAIL 9 STATUS", "ERROR 18 Unknown voicemail"},
      {"GET VOICEMAIL 3", "ERROR 1 General syntax error"},
      {"ALTER VOICEMAIL 3 SING", "ERROR 19 ALTER: invalid WHAT"},
      {"ALTER VOICEMAIL 3 STOPPLAYBACK", "ERROR 15 Not possible in the present status"},
      {"GET PROFILE SHOESIZE", "ERROR 14 Invalid property"},
      {"OPEN CHAT", "ERROR 1 General syntax error"},
      {"BTN_RELEASED", "ERROR 2 Unknown command"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(send(client, command), reply) << command;
}

TEST_F(SkypeAreasTest, ChangesAreToldOnlyWhenReal) {
  // The users are compared as a list, so the missing space after the comma makes no difference.
  sim->apply("GROUP 12 USERS alice,bob");  // the same list
  sim->apply("USER alice IS_CF_ACTIVE TRUE");
  sim->apply("PROFILE PSTN_BALANCE 1234");
  sim->apply("VOICEMAIL 3 DURATION 12");
  EXPECT_EQ(take(), "");
  sim->apply("GROUP 12 USERS alice");
  sim->apply("USER alice IS_CF_ACTIVE FALSE");
  sim->apply("PROFILE PSTN_BALANCE 1000");
  sim->apply("PROFILE FULLNAME Carol King");
  sim->apply("VOICEMAIL 5 PARTNER_HANDLE dave");  // a new message
  // The notes keep the order of the apply calls. The new voicemail is told by the line that made
  // it, with no separate STATUS.
  EXPECT_EQ(take(), "GROUP 12 USERS alice\nUSER alice IS_CF_ACTIVE FALSE\nPROFILE PSTN_BALANCE 1000\n"
                    "PROFILE FULLNAME Carol King\nVOICEMAIL 5 PARTNER_HANDLE dave\n");
  EXPECT_EQ(send(client, "SEARCH VOICEMAILS"), "VOICEMAILS 3, 4, 5");
}

TEST_F(SkypeAreasTest, VoicemailPlaybackWalksItsStatusesOnTheClock) {
  // Reads the traffic log instead of notes because its entries carry their times. The index from
  // skips what was logged earlier, and start makes the times relative, in seconds.
  auto timedNotes = [this](const Clock::time_point start, size_t from) {
    std::vector<std::pair<double, std::string>> all;
    for (size_t i = from; i < sim->traffic().size(); ++i) {
      const auto& t = sim->traffic()[i];
      if (t.direction == skypesim::SkypeTraffic::Direction::Notification)
        all.emplace_back(foundation::toSeconds(t.at - start), t.text);
    }
    return all;
  };
  const auto start = Clock::now();
  const size_t from = sim->traffic().size();
  EXPECT_EQ(send(client, "ALTER VOICEMAIL 4 STARTPLAYBACK"), "ALTER VOICEMAIL 4 STARTPLAYBACK");
  // The first command has already moved the voicemail to DOWNLOADING, where playback cannot be
  // started again.
  EXPECT_EQ(send(client, "ALTER VOICEMAIL 4 STARTPLAYBACK"), "ERROR 15 Not possible in the present status");
  RunLoop::current().runFor(foundation::seconds(10));
  // One second of download, half a second of buffering, then the DURATION of 5: 1.5 + 5 = 6.5,
  // within the 10 seconds run.
  EXPECT_EQ(timedNotes(start, from), (std::vector<std::pair<double, std::string>>{{0, "VOICEMAIL 4 STATUS DOWNLOADING"},
                                                                                 {1, "VOICEMAIL 4 STATUS BUFFERING"},
                                                                                 {1.5, "VOICEMAIL 4 STATUS PLAYING"},
                                                                                 {6.5, "VOICEMAIL 4 STATUS PLAYED"}}));
  // Stopped while it plays: PLAYED at once, and the playback's own end says nothing more.
  take();
  // Voicemail 3 needs no download, so it begins at BUFFERING.
  send(client, "ALTER VOICEMAIL 3 STARTPLAYBACK");
  RunLoop::current().runFor(foundation::seconds(2));
  EXPECT_EQ(send(client, "ALTER VOICEMAIL 3 STOPPLAYBACK"), "ALTER VOICEMAIL 3 STOPPLAYBACK");
  // Its 12 seconds would have ended within these 20, so a playback end still pending would show as
  // a second PLAYED.
  RunLoop::current().runFor(foundation::seconds(20));
  EXPECT_EQ(take(), "VOICEMAIL 3 STATUS BUFFERING\nVOICEMAIL 3 STATUS PLAYING\nVOICEMAIL 3 STATUS PLAYED\n");

  EXPECT_EQ(send(client, "ALTER VOICEMAIL 3 DELETE"), "ALTER VOICEMAIL 3 DELETE");
  EXPECT_EQ(take(), "VOICEMAIL 3 STATUS DELETING\n");
  EXPECT_EQ(send(client, "SEARCH VOICEMAILS"), "VOICEMAILS 4");
}

TEST_F(SkypeAreasTest, ChatsAreNamedInTheClientsFormAndKeepTheirMessages) {
  // What the control center sends for a recording notice: the handles each followed by ", ".
  const std::string dialog = send(client, "CHAT CREATE alice, ");
  std::smatch match;
  // A chat with one partner carries the handle in its name, followed by 16 hex digits. The name is
  // captured because the commands below need it and the test does not fix the digits.
  ASSERT_TRUE(std::regex_match(dialog, match, std::regex(R"(CHAT (#carol/\$alice;[0-9a-f]{16}) STATUS DIALOG)"))) << dialog;
  const std::string name = match[1];
  EXPECT_EQ(send(client, "CHAT CREATE alice"), dialog);  // the same partner, the same chat

  const std::string multi = send(client, "CHAT CREATE bob, alice, ");
  // With two partners the name has only the digits, and the reply lists MEMBERS with the user
  // first and the others in the order given.
  ASSERT_TRUE(std::regex_match(multi, match, std::regex(R"(CHAT (#carol/\$[0-9a-f]{16}) MEMBERS carol bob alice)"))) << multi;
  EXPECT_EQ(send(client, "GET CHAT " + std::string(match[1]) + " STATUS"), "CHAT " + std::string(match[1]) + " STATUS MULTI_SUBSCRIBED");

  EXPECT_EQ(send(client, "CHATMESSAGE " + name + " This call is being recorded."), "CHATMESSAGE 1 STATUS SENDING");
  EXPECT_EQ(take(), "");  // sent once the answer is out
  // SENT waits on the run loop, so it is told only once the loop has run.
  RunLoop::current().runUntilIdle();
  EXPECT_EQ(take(), "CHATMESSAGE 1 STATUS SENT\n");
  ASSERT_EQ(sim->chats().messages().size(), 1u);
  EXPECT_EQ(sim->chats().messages()[0].chatName, name);
  EXPECT_EQ(sim->chats().messages()[0].body, "This call is being recorded.");
  EXPECT_EQ(send(client, "GET CHATMESSAGE 1 BODY"), "CHATMESSAGE 1 BODY This call is being recorded.");

  // A list left empty once the user's own handle is dropped counts as no target; a space inside a
  // handle is a syntax error.
  const std::pair<const char*, const char*> errors[] = {
      {"CHAT CREATE ", "ERROR 20 Empty target not allowed"},
      {"CHAT CREATE carol, ", "ERROR 20 Empty target not allowed"},  // only the user
      {"CHAT CREATE al ice", "ERROR 1 General syntax error"},
      {"CHAT DESTROY alice", "ERROR 1 General syntax error"},
      {"CHATMESSAGE #carol/$nobody;0 hello", "ERROR 16 Unknown chat"},
      {"CHATMESSAGE", "ERROR 1 General syntax error"},
      {"GET CHATMESSAGE 2 BODY", "ERROR 16 Unknown chat"},
  };
  for (const auto& [command, reply] : errors) EXPECT_EQ(send(client, command), reply) << command;
  // Blanks alone are no message. This check stands outside the table because the chat name is
  // known only at run time.
  EXPECT_EQ(send(client, "CHATMESSAGE " + name + "  "), "ERROR 1 General syntax error");
}

TEST_F(SkypeAreasTest, WrongScenarioLinesOfTheAreasAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"GROUP 0 DISPLAYNAME x", "line 1: expected GROUP <id> TYPE|VISIBLE|DISPLAYNAME|USERS <value>"},
      {"GROUP 3 TYPE FAVOURITES", "line 1: expected GROUP <id> TYPE|VISIBLE|DISPLAYNAME|USERS <value>"},
      {"VOICEMAIL 3 STATUS LOST", "line 1: expected VOICEMAIL <id> TYPE|PARTNER_HANDLE|PARTNER_DISPNAME|TIMESTAMP|DURATION|STATUS <value>"},
      {"CALL 5 STATUS RINGRING", "line 1: expected CALL <id> TYPE|STATUS|PARTNER_HANDLE|PARTNER_DISPNAME|TIMESTAMP|DURATION|SEEN|CONF_ID <value>"},
      {"CALL 5 DURATION -3", "line 1: expected CALL <id> TYPE|STATUS|PARTNER_HANDLE|PARTNER_DISPNAME|TIMESTAMP|DURATION|SEEN|CONF_ID <value>"},
      {"PROFILE PSTN_BALANCE lots", "line 1: expected PROFILE FULLNAME|PSTN_BALANCE|PSTN_BALANCE_CURRENCY <value>"},
      {"call-from", "line 1: call-from needs a handle"},
      {"far-hangs-up a b", "line 1: far-hangs-up needs a handle"},
      {"far-side alice answer", "line 1: expected far-side <handle> answer|refuse <seconds> [hang-up <seconds>], or busy|fail|no-answer"},
      {"far-side alice busy hang-up", "line 1: expected far-side <handle> answer|refuse <seconds> [hang-up <seconds>], or busy|fail|no-answer"},
      {"clear-history now", "line 1: clear-history takes nothing"},
  };
  for (const auto& [line, error] : cases) EXPECT_EQ(sim->loadScenario(line), error) << line;
  // A far-side line about a partner with no live call does nothing.
  EXPECT_EQ(sim->apply("far-hangs-up nobody"), std::nullopt);
  // Covers the rejected lines too: none of them sent a notification before its error was returned.
  EXPECT_EQ(take(), "");
}

}  // namespace
