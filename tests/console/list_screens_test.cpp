// The handset's list screens driven by its keys: from the key reports of the older display
// handset's firmware model to the Skype commands the client simulator receives, the recorder
// commands on the session bus, the handset's state and its display, compared with golden
// pictures in English and Traditional Chinese.
#include <algorithm>

#include "console/UserProfile.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"
#include "tests/support/GoldenPicture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

constexpr uint8_t kPreviewRing = 0x9C;  // the handset's command that plays the ring preview

// The user's lists as the client simulator holds them: contacts (one with a long name, one with a
// Chinese name, a SkypeOut number), two custom groups (one empty), a call of each kind and two
// voicemails (the earlier one played).
constexpr const char* kScenario[] = {
    "USER dan FULLNAME Daniel Alexander Montgomery-Smythe",
    "USER dan ONLINESTATUS AWAY",
    "USER chen FULLNAME 陳大文",
    "USER chen ONLINESTATUS ONLINE",
    "USER carol FULLNAME carol king",
    "USER +15550100 FULLNAME Office",
    "GROUP 12 DISPLAYNAME Family",
    "GROUP 12 USERS alice, +15550100",
    "GROUP 13 DISPLAYNAME Nobody yet",
    "CALL 101 PARTNER_HANDLE alice",
    "CALL 101 TYPE OUTGOING_P2P",
    "CALL 101 TIMESTAMP 1767500000",
    "CALL 101 STATUS FINISHED",
    "CALL 102 PARTNER_HANDLE bob",
    "CALL 102 TYPE INCOMING_P2P",
    "CALL 102 TIMESTAMP 1767500100",
    "CALL 102 STATUS MISSED",
    "CALL 102 SEEN TRUE",  // no missed-call notice comes up in the middle of a walk
    "CALL 103 PARTNER_HANDLE dan",
    "CALL 103 TYPE INCOMING_P2P",
    "CALL 103 TIMESTAMP 1767500200",
    "CALL 103 STATUS FINISHED",
    "VOICEMAIL 3 PARTNER_HANDLE alice",
    "VOICEMAIL 3 STATUS PLAYED",
    "VOICEMAIL 4 PARTNER_HANDLE bob",
    "VOICEMAIL 4 DURATION 5",
};

class ListScreensTest : public SimulatedSkypeTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    captureRecorderCommands = true;
    SimulatedSkypeTest::SetUp();
    language = GetParam();
    foundation::Preferences::shared().setValue("AppleLanguages",
                                               foundation::Value(foundation::Array{foundation::Value(language)}),
                                               foundation::Preferences::kGlobalDomain);
    // Each test starts from the stored defaults: no ring style or key tone left by another.
    foundation::UserDefaults defaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
    defaults.removeObjectForKey("KeyRingerStyle");
    defaults.removeObjectForKey("KeyToneVolume");
    for (const char* line : kScenario) ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  }
  // Attached, the lists loaded, the idle screen shown, and the commands so far forgotten.
  void ready(size_t callCount = 3) {
    begin();
    ASSERT_TRUE(runUntil([&] {
      const auto manager = std::dynamic_pointer_cast<SkypeManager>(controller->_getSkypeManager());
      const auto calls = manager ? manager->getSkypeCallList() : nullptr;
      const auto groups = manager ? manager->getContactGroupList() : nullptr;
      const auto voicemails = manager ? manager->getSkypeVMList() : nullptr;
      const auto contacts = manager ? manager->getContactList() : nullptr;
      return controller->isSkypeConnected() && calls && calls->getAllCallListCount() == callCount && calls->checkAllItemsUpdateOk() &&
             groups && groups->getGroupListCount() == 2 && groups->checkAllItemsUpdateOk() && voicemails &&
             voicemails->getVMCount() == 2 && voicemails->checkAllItemsUpdateOk() && contacts &&
             contacts->getSkypeUserList().size() == 5 && contacts->getOnScreenName("dan") != "dan";
    }));
    ASSERT_TRUE(shows(0));
    sent = sim->commands().size();
  }
  // A key, then the screen of `state` once the handset has drawn it.
  ::testing::AssertionResult key(uint8_t code, uint32_t state) {
    // Many keys leave the state as it is: the key is first seen taken, then its drawing done.
    const size_t taken = controller->keys.size();
    handset->pressKey(code);
    if (runUntil([&] { return controller->keys.size() > taken; }) && shows(state)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "state " << controller->screenState() << ", not " << state;
  }
  // The menu's voicemail row: the voicemail list.
  void openVoicemails() {
    ASSERT_TRUE(key(kLeftSoft, 1));
    ASSERT_TRUE(key(kDown, 1));
    ASSERT_TRUE(key(kDown, 1));
    ASSERT_TRUE(key(kLeftSoft, 9));
  }
  // The Skype commands received since the last call, once `wanted` is among them.
  std::vector<std::string> receivedWith(const std::string& wanted) {
    runUntil([&] {
      const auto all = sim->commands();
      return std::find(all.begin() + long(sent), all.end(), wanted) != all.end();
    });
    const auto all = sim->commands();
    std::vector<std::string> fresh(all.begin() + long(sent), all.end());
    sent = all.size();
    return fresh;
  }
  bool received(const std::string& wanted) {
    const auto fresh = receivedWith(wanted);
    return std::find(fresh.begin(), fresh.end(), wanted) != fresh.end();
  }
  // The recorder commands posted since the last call.
  std::vector<std::string> recorder() { return std::exchange(recorderCommands, {}); }
  // The display against its golden picture (the list lines are drawn as pictures, in both
  // languages).
  void golden(const std::string& name) {
    if (getenv("KAVRO_SHOW_SCREENS")) std::printf("%s\n%s\n", name.c_str(), handset->describe().c_str());
    kavro::test::expectGoldenPicture(handset->display().image(), KITE2_LIST_GOLDEN, "list-" + language + "-" + name);
  }

  std::string language;
  size_t sent = 0;
};

// The main menu and its submenus: the selection wraps, each back key returns to the menu above
// with its row kept; the volume keys show the volume page; the recorder row opens the recorder's
// screen, whose select key asks the recorder to record.
TEST_P(ListScreensTest, TheMenuWalkKeepsEachLevelsRowAndOpensTheRecorder) {
  ready();
  ASSERT_TRUE(key(kLeftSoft, 1));
  golden("menu");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(key(kDown, 1));
  golden("menu-last");
  ASSERT_TRUE(key(kDown, 1));
  ASSERT_TRUE(key(kUp, 1));

  // Settings, its tone menu's second row, and back up keeping both rows.
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kLeftSoft, 11));
  golden("settings");
  ASSERT_TRUE(key(kDown, 11));
  ASSERT_TRUE(key(kLeftSoft, 13));
  ASSERT_TRUE(key(kDown, 13));
  ASSERT_TRUE(key(kLeftSoft, 15));
  golden("key-tone");
  ASSERT_TRUE(key(kRightSoft, 13));
  ASSERT_TRUE(key(kRightSoft, 11));
  ASSERT_TRUE(key(kRightSoft, 1));

  // The volume page over the menu.
  ASSERT_TRUE(key(kVolumeUp, 24));
  golden("volume");
  EXPECT_GE(handset->state().volumeLevel, 0);
  ASSERT_TRUE(key(kRed, 0));

  // The recorder's row: its screen, and the select key's commands in order.
  ASSERT_TRUE(key(kLeftSoft, 1));
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kLeftSoft, 28));
  golden("recorder");
  EXPECT_EQ(recorder(), std::vector<std::string>{"FOCUS"});
  ASSERT_TRUE(key(kLeftSoft, 28));
  EXPECT_EQ(recorder(), (std::vector<std::string>{"PONG", "FOCUS", "SET STATUS RECORD"}));
  ASSERT_TRUE(key(kRightSoft, 1)) << "opened from the menu: back to the menu";
  ASSERT_TRUE(key(kRightSoft, 0));
}

// The call lists: the dialed calls from the idle screen and back there; the missed calls from the
// call-list menu, marked seen as they are shown; a call's detail, left for the number page and
// back, returns to its list; the received call is called back from its detail.
TEST_P(ListScreensTest, CallListsShowDetailsMarkMissedCallsSeenAndCallBack) {
  ready();
  ASSERT_TRUE(key(kRightSoft, 3));
  golden("dialed");
  ASSERT_TRUE(key(kRightSoft, 0)) << "opened from the idle screen: back there";

  ASSERT_TRUE(key(kLeftSoft, 1));
  ASSERT_TRUE(key(kLeftSoft, 2));
  golden("call-list-menu");
  ASSERT_TRUE(key(kDown, 2));
  ASSERT_TRUE(key(kLeftSoft, 4));
  golden("missed");
  EXPECT_TRUE(received("SET CALL 102 SEEN"));
  ASSERT_TRUE(key(kLeftSoft, 6));
  golden("missed-detail");
  EXPECT_TRUE(received("SET CALL 102 SEEN"));

  // A digit on the detail opens the number page; clearing the digit comes back to the detail,
  // whose back key still returns to the missed calls.
  ASSERT_TRUE(key(digit(7), 25));
  ASSERT_TRUE(key(kRightSoft, 6));
  ASSERT_TRUE(key(kRightSoft, 4));
  ASSERT_TRUE(key(kRightSoft, 2));

  ASSERT_TRUE(key(kDown, 2));
  ASSERT_TRUE(key(kLeftSoft, 5));
  golden("received-long-name");
  ASSERT_TRUE(key(kLeftSoft, 6));
  golden("received-detail");
  ASSERT_TRUE(key(kFastDown, 6));  // the first of a run of fast-scroll events does nothing
  ASSERT_TRUE(key(kDown, 6));      // one call: the detail stays on it
  handset->pressKey(kGreen);
  EXPECT_TRUE(received("CALL dan"));
}

// The contacts: sorted (online first, then by name regardless of case), the letter search with
// each number key's cycle, the contacts key stepping through the SkypeOut contacts and the custom
// groups (an empty one shows no items) back to all contacts, and the call key calling the one
// selected.
TEST_P(ListScreensTest, ContactsSearchByLetterStepThroughTheGroupsAndCall) {
  ready();
  ASSERT_TRUE(key(kDown, 8));
  golden("contacts");
  ASSERT_TRUE(key(digit(2), 8));  // "a"
  ASSERT_TRUE(key(digit(2), 8));  // "b"
  ASSERT_TRUE(key(digit(2), 8));  // "c": the small letter matches too
  ASSERT_TRUE(key(kStar, 8));  // the first name that is not Latin
  golden("contacts-chinese");
  ASSERT_TRUE(key(digit(3), 8));  // "d"
  golden("contacts-long-name");
  ASSERT_TRUE(key(digit(9), 8));  // "w": no match, the selection stays
  golden("contacts-long-name");

  ASSERT_TRUE(key(kContacts, 8));
  golden("contacts-skypeout");
  ASSERT_TRUE(key(kContacts, 8));
  golden("contacts-family");
  ASSERT_TRUE(key(kContacts, 8));
  golden("contacts-empty-group");
  ASSERT_TRUE(key(kContacts, 8));
  ASSERT_TRUE(key(kRightSoft, 0));

  // The group list from the menu: a group, back to the group list with its row kept.
  ASSERT_TRUE(key(kLeftSoft, 1));
  ASSERT_TRUE(key(kDown, 1));
  ASSERT_TRUE(key(kLeftSoft, 7));
  golden("groups");
  ASSERT_TRUE(key(kDown, 7));
  ASSERT_TRUE(key(kLeftSoft, 8));
  ASSERT_TRUE(key(kDown, 8));
  ASSERT_TRUE(key(kRightSoft, 7));
  ASSERT_TRUE(key(kLeftSoft, 8));
  handset->pressKey(kGreen);
  EXPECT_TRUE(received("CALL alice"));
}

// The voicemails: the unplayed one first; the select key plays it, keys other than back do
// nothing while it plays, and the back key stops it and shows the list again.
TEST_P(ListScreensTest, VoicemailPlaysFromTheListAndStopsWithTheBackKey) {
  ready();
  ASSERT_NO_FATAL_FAILURE(openVoicemails());
  golden("voicemails");
  ASSERT_TRUE(key(kLeftSoft, 10));
  golden("voicemail-playing");
  EXPECT_TRUE(received("ALTER VOICEMAIL 4 STARTPLAYBACK"));
  ASSERT_TRUE(key(kRed, 10)) << "the red key does nothing while a voicemail plays";
  ASSERT_TRUE(key(digit(5), 10)) << "nor do the number keys";
  ASSERT_TRUE(key(kRightSoft, 9));
  EXPECT_TRUE(received("ALTER VOICEMAIL 4 STOPPLAYBACK"));
  ASSERT_TRUE(key(kRightSoft, 1));
}

// The settings: the online status chosen is sent to Skype and its check mark moves once Skype
// confirms it; moving through the ring styles loads and plays each on the handset's buzzer (the
// silent row neither), the select key stores the style; the key tone's "on" stores full volume.
TEST_P(ListScreensTest, SettingsChangeTheOnlineStatusTheRingStyleAndTheKeyTone) {
  ready();
  ASSERT_TRUE(key(kLeftSoft, 1));
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kLeftSoft, 11));
  ASSERT_TRUE(key(kLeftSoft, 12));
  golden("status-online");
  ASSERT_TRUE(key(kDown, 12));
  ASSERT_TRUE(key(kDown, 12));
  handset->pressKey(kLeftSoft);
  EXPECT_TRUE(received("SET USERSTATUS AWAY"));
  ASSERT_TRUE(runUntil([&] { return controller->currentUserStatus() == 3; }));
  ASSERT_TRUE(shows(12));
  golden("status-away");

  ASSERT_TRUE(key(kRightSoft, 11));
  ASSERT_TRUE(key(kDown, 11));
  ASSERT_TRUE(key(kLeftSoft, 13));
  ASSERT_TRUE(key(kLeftSoft, 14));
  golden("ring-styles");
  // A preview sounds until the display timer's second tick, which may come before the key's
  // screen is drawn: what the handset was told to play is looked at, not what it still plays.
  size_t previews = reportsWith(kPreviewRing);
  const auto first = handset->state().ringPattern;
  ASSERT_TRUE(key(kDown, 14));
  EXPECT_NE(handset->state().ringPattern, first) << "the second style is loaded";
  EXPECT_GT(reportsWith(kPreviewRing), previews) << "and played";
  const auto second = handset->state().ringPattern;
  ASSERT_TRUE(key(kFastDown, 14));
  ASSERT_TRUE(key(kFastDown, 14));  // fast scrolling does not move the ring styles
  EXPECT_EQ(handset->state().ringPattern, second);
  ASSERT_TRUE(key(kLeftSoft, 14));
  EXPECT_EQ(controller->profile()->ringerStyle(), 1);
  previews = reportsWith(kPreviewRing);
  ASSERT_TRUE(key(kUp, 14));
  EXPECT_GT(reportsWith(kPreviewRing), previews) << "the first style is played";
  const auto styleOne = handset->state().ringPattern;
  ASSERT_TRUE(key(kUp, 14));  // the silent row
  golden("ring-silent");
  EXPECT_FALSE(handset->state().buzzerOn) << "the buzzer stops and the silent row plays nothing";
  EXPECT_EQ(handset->state().ringPattern, styleOne) << "and loads nothing";
  ASSERT_TRUE(key(kLeftSoft, 14));
  EXPECT_EQ(controller->profile()->ringerStyle(), UserProfile::kRingStyleSilent);
  ASSERT_TRUE(key(kRightSoft, 13));

  ASSERT_TRUE(key(kDown, 13));
  ASSERT_TRUE(key(kLeftSoft, 15));
  ASSERT_TRUE(key(kUp, 15));
  ASSERT_TRUE(key(kLeftSoft, 15));
  EXPECT_EQ(controller->profile()->keyToneVolume(), UserProfile::kKeyToneOff);
  ASSERT_TRUE(key(kDown, 15));
  ASSERT_TRUE(key(kLeftSoft, 15));
  golden("key-tone-on");
  EXPECT_EQ(controller->profile()->keyToneVolume(), UserProfile::kKeyToneFull) << "on is full volume";
}

INSTANTIATE_TEST_SUITE_P(Languages, ListScreensTest, testing::Values("en", "zh-Hant"));

using RecordingKeyTest = ListScreensTest;

// The record key during a call starts the recorder; while the recorder has not answered the
// handset shows that it is being started, and the record command waits for its answer (a command
// sent while it starts would be lost).
TEST_P(RecordingKeyTest, TheRecordKeyDuringACallAsksTheRecorderToRecord) {
  ready();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  ASSERT_TRUE(key(kGreen, 20));
  ASSERT_TRUE(key(kRecord, 36));
  golden("recorder-starting");
  EXPECT_EQ(recorder(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(English, RecordingKeyTest, testing::Values("en"));

using MissedCallsTest = ListScreensTest;

// Nineteen missed calls not yet seen, and a twentieth while the console runs: the missed-call
// notice's select key shows the missed calls and marks those beyond the fifteen selectable ones
// seen at once; the selection wraps within the first fifteen (each call shown is marked seen).
TEST_P(MissedCallsTest, TheNoticeMarksTheCallsBeyondTheSelectableOnesSeenAndTheSelectionWrapsInThem) {
  for (int id = 200; id < 219; ++id) {
    const std::string call = "CALL " + std::to_string(id);
    for (const std::string& line : {call + " PARTNER_HANDLE bob", call + " TYPE INCOMING_P2P",
                                   call + " TIMESTAMP " + std::to_string(1767400000 + id), call + " STATUS MISSED",
                                   call + " SEEN FALSE"})
      ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  }
  ready(22);
  ASSERT_EQ(sim->apply("call-from bob"), std::nullopt);
  ASSERT_TRUE(shows(18));
  const std::string newest = "SET CALL " + std::to_string(controller->activeCallID()) + " SEEN";
  ASSERT_EQ(sim->apply("far-hangs-up bob"), std::nullopt);
  ASSERT_TRUE(shows(26));
  ASSERT_EQ(controller->missedCallNumber(), 20u);
  golden("missed-call-notice");

  // Newest first: bob's new call, the seen missed call of the scenario, then 218 down to 200.
  ASSERT_TRUE(key(kLeftSoft, 4));
  const auto marked = receivedWith("SET CALL 200 SEEN");
  for (int id = 200; id <= 205; ++id)
    EXPECT_NE(std::find(marked.begin(), marked.end(), "SET CALL " + std::to_string(id) + " SEEN"), marked.end()) << id;
  EXPECT_EQ(std::find(marked.begin(), marked.end(), "SET CALL 206 SEEN"), marked.end()) << "the 15th is selectable";
  EXPECT_NE(std::find(marked.begin(), marked.end(), newest), marked.end()) << "the call shown";
  ASSERT_TRUE(key(kUp, 4));
  EXPECT_TRUE(received("SET CALL 206 SEEN")) << "Up from the first row goes to the fifteenth";
  ASSERT_TRUE(key(kDown, 4));
  EXPECT_TRUE(received(newest)) << "Down from the fifteenth row goes back to the first, the newest call";
}

INSTANTIATE_TEST_SUITE_P(English, MissedCallsTest, testing::Values("en"));

using VoicemailListTest = ListScreensTest;

// A call while a voicemail plays stops its playback, and the call is shown.
TEST_P(VoicemailListTest, ACallWhileAVoicemailPlaysStopsIt) {
  ready();
  ASSERT_NO_FATAL_FAILURE(openVoicemails());
  ASSERT_TRUE(key(kLeftSoft, 10));
  EXPECT_TRUE(received("ALTER VOICEMAIL 4 STARTPLAYBACK"));
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  EXPECT_TRUE(received("ALTER VOICEMAIL 4 STOPPLAYBACK"));
  EXPECT_TRUE(shows(18));
}

// A voicemail that comes while the voicemail list is shown is in the list at once: not yet
// played, it is the first.
TEST_P(VoicemailListTest, ANewVoicemailComesIntoTheListShown) {
  ready();
  ASSERT_NO_FATAL_FAILURE(openVoicemails());
  ASSERT_EQ(line(4), "  Bob Jones");
  const auto changes = [&] {
    const auto all = controller->dispatched();
    return std::count_if(all.begin(), all.end(), [](const TestController::Result& r) { return r.code == 18; });
  };
  const auto before = changes();
  // The client tells of a new voicemail by its type.
  ASSERT_EQ(sim->apply("VOICEMAIL 5 PARTNER_HANDLE carol"), std::nullopt);
  ASSERT_EQ(sim->apply("notify VOICEMAIL 5 TYPE VMTYPE_INCOMING"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return changes() > before; }));
  ASSERT_TRUE(shows(9));
  EXPECT_EQ(line(4), "  carol king");
  EXPECT_EQ(line(2), "  Bob Jones");
}

INSTANTIATE_TEST_SUITE_P(English, VoicemailListTest, testing::Values("en"));

using StatusListTest = ListScreensTest;

// Skype says the user is logged out (status 7, beyond the seven statuses one can choose): the
// online-status list still shows its rows, its last one selected, and the select key chooses it.
TEST_P(StatusListTest, ALoggedOutUserStillSeesTheStatusListWithItsLastRowSelected) {
  ready();
  ASSERT_TRUE(key(kLeftSoft, 1));
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kUp, 1));
  ASSERT_TRUE(key(kLeftSoft, 11));
  ASSERT_TRUE(sim->setUserStatus("LOGGEDOUT"));
  ASSERT_TRUE(runUntil([&] { return controller->currentUserStatus() == 7; }));
  ASSERT_TRUE(key(kLeftSoft, 12));
  golden("status-logged-out");
  handset->pressKey(kLeftSoft);
  EXPECT_TRUE(received("SET USERSTATUS INVISIBLE"));
}

INSTANTIATE_TEST_SUITE_P(English, StatusListTest, testing::Values("en"));

}  // namespace
