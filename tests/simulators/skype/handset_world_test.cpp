// What the simulated client gives the screen handset: the demo's world of contacts, groups,
// history and voicemails (one scenario taking in another), a voicemail whose download fails,
// and a call to a number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "tests/simulators/skype/SkypeTestSupport.h"

using foundation::RunLoop;

namespace {

// Tries the simulated client on the demo's scenario file, a voicemail set to fail, a call to a
// number and scenario files that include others. Where a test needs both a scenario and a client,
// it loads the scenario first, so loading leaves nothing in notes. The last test attaches no
// client: it writes small files to a temporary folder and compares the errors that loading
// returns.
class HandsetWorldTest : public kavro::test::SkypeSimulatorFixture {
 protected:
  // Drops the leading word and counts the comma list after it: GROUPS 21, 22, 23 gives 3.
  size_t count(const std::string& reply) const {
    const auto [word, list] = skypesim::text::firstWord(reply);
    return skypesim::text::commaList(list).size();
  }
};

}  // namespace

TEST_F(HandsetWorldTest, TheDemosWorldHasEveryKindOfContactCallAndVoicemail) {
  ASSERT_EQ(sim->loadScenarioFile(KAVRO_SOURCE_DIR "/docs/examples/demo.skype"), std::nullopt);
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  EXPECT_GE(count(send(client, "SEARCH FRIENDS")), 14u);
  EXPECT_EQ(send(client, "SEARCH GROUPS"), "GROUPS 21, 22, 23");
  EXPECT_EQ(send(client, "GET GROUP 23 DISPLAYNAME"), "GROUP 23 DISPLAYNAME 朋友");
  EXPECT_EQ(send(client, "SEARCH VOICEMAILS"), "VOICEMAILS 31, 32, 33");
  EXPECT_EQ(send(client, "GET USER carol FULLNAME"), "USER carol FULLNAME Carol King");
  EXPECT_EQ(send(client, "GET USER jo BUDDYSTATUS"), "USER jo BUDDYSTATUS 2");
  EXPECT_EQ(send(client, "SEARCH MISSEDCALLS"), "CALLS 110, 107");  // the unseen ones, newest first

  std::set<std::string> kinds;  // type and status of every call of the history
  // substr(6) cuts off CALLS and its space, six characters.
  for (const std::string& id : skypesim::text::commaList(send(client, "SEARCH CALLS").substr(6))) {
    const std::string type = send(client, "GET CALL " + id + " TYPE");
    const std::string status = send(client, "GET CALL " + id + " STATUS");
    // The last word of a reply is the value: CALL 5 TYPE INCOMING_P2P and CALL 5 STATUS MISSED
    // become INCOMING_P2P MISSED.
    kinds.insert(type.substr(type.rfind(' ') + 1) + " " + status.substr(status.rfind(' ') + 1));
  }
  for (const char* kind : {"INCOMING_P2P FINISHED", "INCOMING_P2P MISSED", "INCOMING_P2P REFUSED", "INCOMING_PSTN MISSED",
                           "OUTGOING_P2P FINISHED", "OUTGOING_P2P BUSY", "OUTGOING_P2P FAILED", "OUTGOING_PSTN FINISHED",
                           "OUTGOING_PSTN CANCELLED"})
    EXPECT_TRUE(kinds.contains(kind)) << kind;
}

TEST_F(HandsetWorldTest, AVoicemailWhoseDownloadFailsReportsFailedAndCanBeTriedAgain) {
  ASSERT_EQ(sim->loadScenario("VOICEMAIL 5 STATUS NOTDOWNLOADED\nVOICEMAIL 5 DURATION 3\nvoicemail-fails 5"), std::nullopt);
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  // Run twice, since FAILED must still accept STARTPLAYBACK. The failure set by the scenario
  // lasts, so the second attempt ends the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(send(client, "ALTER VOICEMAIL 5 STARTPLAYBACK"), "ALTER VOICEMAIL 5 STARTPLAYBACK");
    RunLoop::current().runFor(foundation::seconds(5));
    EXPECT_EQ(drain(notes), "VOICEMAIL 5 STATUS DOWNLOADING\nVOICEMAIL 5 STATUS FAILED\n");
  }
  EXPECT_EQ(send(client, "ALTER VOICEMAIL 5 DELETE"), "ALTER VOICEMAIL 5 DELETE");
  EXPECT_EQ(drain(notes), "VOICEMAIL 5 STATUS DELETING\n");
  EXPECT_EQ(sim->apply("voicemail-fails x"), "voicemail-fails needs a voicemail id");
}

TEST_F(HandsetWorldTest, ACallToANumberIsASkypeOutCall) {
  std::vector<std::string> notes;
  auto client = attachedClient(notes);
  EXPECT_EQ(send(client, "CALL +4930123456"), "CALL 1 STATUS UNPLACED");
  // The type follows from the number itself; no user was set up for it.
  EXPECT_EQ(send(client, "GET CALL 1 TYPE"), "CALL 1 TYPE OUTGOING_PSTN");
  EXPECT_EQ(send(client, "GET CALL 1 PSTN_NUMBER"), "CALL 1 PSTN_NUMBER +4930123456");
}

// An included file's wrong line is named by its file and its own line number.
TEST_F(HandsetWorldTest, IncludedScenariosAreNamedInTheirErrors) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("world-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The stream is a temporary, closed at the end of its statement, so the text is in the file
  // before loading.
  std::ofstream(folder / "main.skype") << "CURRENTUSERHANDLE carol\ninclude part.skype\nUSERSTATUS AWAY\n";
  std::ofstream(folder / "part.skype") << "USER dora FULLNAME Dora\nUSER dora SHOESIZE 9\n";
  EXPECT_EQ(sim->loadScenarioFile(folder / "main.skype"),
            "part.skype line 2: expected USER <handle> FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS|IS_CF_ACTIVE <value>");
  // The first line of part.skype was right, yet dora is missing: a wrong line anywhere keeps the
  // right ones from being applied.
  EXPECT_FALSE(sim->user("dora"));  // nothing applied
  std::ofstream(folder / "part.skype") << "USER dora FULLNAME Dora\n";
  EXPECT_EQ(sim->loadScenarioFile(folder / "main.skype"), std::nullopt);
  EXPECT_EQ(sim->user("dora")->fullName, "Dora");
  std::ofstream(folder / "part.skype") << "include part.skype\n";  // includes itself
  EXPECT_TRUE(sim->loadScenarioFile(folder / "main.skype")->starts_with("includes nest too deep"));

  // Reading stops at the first wrong line: what follows is never read, an endless file included
  // ends at its first line, and so does a line too long.
  struct Case {
    std::string part;
    const char* error;
  };
  const Case cases[] = {
      {"USER dora SHOESIZE 9\ninclude /dev/zero\n",
       "part.skype line 1: expected USER <handle> FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS|IS_CF_ACTIVE <value>"},
      {"USER dora FULLNAME Dora\ninclude /dev/zero\n", "zero line 1: not text (a NUL byte)"},
      {"USER dora FULLNAME " + std::string(5000, 'D') + "\n", "part.skype line 1: longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    std::ofstream(folder / "part.skype") << c.part;
    EXPECT_EQ(sim->loadScenarioFile(folder / "main.skype"), c.error);
  }
  // The checks above do not end the test when they fail, so the folder is removed after a mismatch
  // too.
  std::filesystem::remove_all(folder);
}
