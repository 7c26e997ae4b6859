// The voicemails: the list (newest first, the end marker, play), the playing screen that
// follows Skype's voicemail statuses, and what happens when the model drops a voicemail.
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/VoicemailListScreen.h"
#include "controlcenter/screens/VoicemailPlayingScreen.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "tests/controlcenter/screens/ScreensFixture.h"
#include "tests/controlcenter/screens/skype_model_script.h"

using namespace screens;
using namespace screens::test;

namespace {

class VoicemailScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeRegisteredManager();
  }

  // Voicemails 1 to 3 (3 the newest), as the model loads them from Skype.
  void loadThree(const char* thirdName = "Carol") {
    SkypeScript script(skypeReplies);
    const char* names[] = {"Alice", "Bob", thirdName};
    for (int i = 1; i <= 3; ++i) {
      const std::string id = std::to_string(i);
      script.voicemail(id, "UNPLAYED");
      script.answer("VOICEMAIL " + id + " TIMESTAMP", std::to_string(1700000000 + i));
      script.answer("VOICEMAIL " + id + " PARTNER_DISPNAME", names[i - 1]);
    }
    model->skypeNotificationReceived("VOICEMAILS 1, 2, 3");
  }

  std::shared_ptr<VoicemailListScreen> openList() {
    manager->onLeftMenu();  // the menu
    manager->onDown();
    manager->onDown();
    manager->onLeftMenu();  // entry 2: the voicemails
    return std::dynamic_pointer_cast<VoicemailListScreen>(manager->screenStack().back());
  }

  SkypeController* model = SkypeController::getInstance();
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(VoicemailScreensTest, TheListRunsNewestFirstAndWrapsAround) {
  loadThree();
  auto list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->voicemailIDs(), (Texts{"3", "2", "1"}));
  expectGolden(device->pictures.back(), "voicemail_list");
  manager->onDown();
  manager->onDown();
  expectGolden(device->pictures.back(), "voicemail_list_last");  // the end marker below the last
  manager->onDown();
  EXPECT_EQ(list->currentVoicemail(), 0);
  manager->onUp();
  EXPECT_EQ(list->currentVoicemail(), 2);
  skypeCommands.clear();
  manager->onYes();  // only the left soft key plays
  manager->onLeftMenu();
  EXPECT_EQ(skypeCommands, (Texts{"ALTER VOICEMAIL 1 STARTPLAYBACK"}));
}

// Skype's statuses drive the playing screen: downloading, buffering and playing show it once,
// played takes it away and the list follows; the voicemail under the cursor going keeps the
// cursor's place modulo the new length.
TEST_F(VoicemailScreensTest, PlaybackFollowsSkypesStatuses) {
  loadThree();
  auto list = openList();
  manager->onDown();
  manager->onDown();  // on voicemail 1, the third
  for (const char* status : {"DOWNLOADING", "BUFFERING", "PLAYING"})
    model->skypeNotificationReceived(std::string("VOICEMAIL 1 STATUS ") + status);
  ASSERT_TRUE((stackIs<IdleScreen, MenuScreen, VoicemailListScreen, VoicemailPlayingScreen>(*manager)));
  expectGolden(device->pictures.back(), "voicemail_playing");

  // Every key but Right, the volume keys and Mute is swallowed meanwhile.
  skypeCommands.clear();
  for (auto key : {&ScreenManager::onYes, &ScreenManager::onNo, &ScreenManager::onUp, &ScreenManager::onDown,
                   &ScreenManager::onLeftMenu, &ScreenManager::onRecord, &ScreenManager::onList, &ScreenManager::onOut,
                   &ScreenManager::onSkype, &ScreenManager::onAsterisk})
    ((*manager).*key)();
  manager->onDigit("5");
  EXPECT_TRUE(isExactly<VoicemailPlayingScreen>(*manager->screenStack().back()));
  EXPECT_TRUE(skypeCommands.empty());
  manager->onVolUp();
  EXPECT_TRUE(isExactly<VolumeScreen>(*manager->screenStack().back()));
  runFor(1.1);

  model->skypeNotificationReceived("VOICEMAIL 1 STATUS PLAYED");
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen, VoicemailListScreen>(*manager)));
  EXPECT_EQ(list->voicemailIDs(), (Texts{"3", "2"}));
  EXPECT_EQ(list->currentVoicemail(), 0);  // 2 modulo 2
}

// Skype deleting a voicemail: the playing screen of that voicemail asks to stop it, the other
// playing screens and the list stay (the list without it); Right stops and closes.
TEST_F(VoicemailScreensTest, ADeletedVoicemailStopsOnlyItsOwnScreenAndRightStopsAndCloses) {
  loadThree();
  auto list = openList();
  manager->pushScreen(std::make_shared<VoicemailPlayingScreen>("2"));
  manager->pushScreen(std::make_shared<VoicemailPlayingScreen>("3"));
  skypeCommands.clear();
  model->skypeNotificationReceived("VOICEMAIL 2 STATUS DELETING");
  EXPECT_EQ(skypeCommands, (Texts{"ALTER VOICEMAIL 2 STOPPLAYBACK"}));
  EXPECT_EQ(list->voicemailIDs(), (Texts{"3", "1"}));

  skypeCommands.clear();
  manager->onRightMenu();
  EXPECT_EQ(skypeCommands, (Texts{"ALTER VOICEMAIL 3 STOPPLAYBACK"}));
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen, VoicemailListScreen, VoicemailPlayingScreen>(*manager)));
}

TEST_F(VoicemailScreensTest, AnEmptyListSaysSoAndPlaysNothing) {
  auto list = openList();
  skypeCommands.clear();
  const size_t pictures = device->pictures.size();
  manager->onDown();
  manager->onUp();
  manager->onLeftMenu();
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_EQ(device->pictures.size(), pictures + 2);  // moving still redraws
  expectGolden(device->pictures.back(), "voicemail_list_empty");

}

// The list empties under a cursor on its third row, then one voicemail comes back: the cursor
// names it instead of pointing past the list.
TEST_F(VoicemailScreensTest, TheCursorNamesAListedVoicemailAfterTheListEmptied) {
  loadThree();
  auto list = openList();
  manager->onUp();
  ASSERT_EQ(list->currentVoicemail(), 2);
  model->skypeNotificationReceived("VOICEMAILS ");
  list->onVoicemailInfoUpdated(nullptr, *manager);
  model->skypeNotificationReceived("VOICEMAILS 2");
  list->onVoicemailInfoUpdated(nullptr, *manager);
  skypeCommands.clear();
  manager->onLeftMenu();
  EXPECT_EQ(skypeCommands, (Texts{"ALTER VOICEMAIL 2 STARTPLAYBACK"}));
  expectGolden(device->pictures.back(), "voicemail_list_one");
}

TEST_F(VoicemailScreensTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  openList();
  expectGolden(device->pictures.back(), "voicemail_list_empty_zh-Hant");
  manager->onNo();
  loadThree("陳大文");
  openList();
  expectGolden(device->pictures.back(), "voicemail_list_zh-Hant");
  manager->pushScreen(std::make_shared<VoicemailPlayingScreen>("3"));
  expectGolden(device->pictures.back(), "voicemail_playing_zh-Hant");
}
