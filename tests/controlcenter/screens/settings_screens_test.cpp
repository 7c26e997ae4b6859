// The settings: the status chooser with its check mark and the commands it sends, the ring
// tone chooser's preview that leaves the stored style alone, the key tone, and their pictures.
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/KeyToneSettingScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/RingToneSettingScreen.h"
#include "controlcenter/screens/SettingScreen.h"
#include "controlcenter/screens/StatusSettingScreen.h"
#include "controlcenter/screens/ToneSettingScreen.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

class SettingsScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeRegisteredManager();
  }

  // Idle, menu, settings; then the rows given, each opened with the left soft key.
  void openSettings(std::initializer_list<int> rows) {
    manager->onLeftMenu();
    manager->onUp();  // from calls to the recorder
    manager->onUp();  // the settings
    manager->onLeftMenu();
    for (int row : rows) {
      for (int i = 0; i < row; ++i) manager->onDown();
      manager->onLeftMenu();
    }
  }

  void signIn(const std::string& status) {
    skypeReplies["GET CURRENTUSERHANDLE"] = "CURRENTUSERHANDLE me";
    for (const std::string& reply : Texts{"DISPLAYNAME Me", "FULLNAME Me", "ONLINESTATUS " + status, "BUDDYSTATUS 0",
                                          "IS_CF_ACTIVE FALSE"})
      skypeReplies["GET USER me " + reply.substr(0, reply.find(' '))] = "USER me " + reply;
    model->updateCurrentUser();
  }

  template <class Screen>
  Screen& top() {
    return dynamic_cast<Screen&>(*manager->screenStack().back());
  }

  SkypeController* model = SkypeController::getInstance();
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(SettingsScreensTest, EachStatusRowSendsItsCommandAndTakesTheCheckMark) {
  signIn("AWAY");
  openSettings({0});
  ASSERT_TRUE((stackIs<IdleScreen, MenuScreen, SettingScreen, StatusSettingScreen>(*manager)));
  auto& status = top<StatusSettingScreen>();
  EXPECT_EQ(status.currentItemIndex(), 0);
  EXPECT_EQ(status.checkedItemIndex(), 2);
  const char* commands[] = {"SET USERSTATUS ONLINE", "SET USERSTATUS SKYPEME", "SET USERSTATUS AWAY",
                            "SET USERSTATUS NA",     "SET USERSTATUS DND",     "SET USERSTATUS INVISIBLE",
                            "SET USERSTATUS OFFLINE"};
  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE(row);
    skypeCommands.clear();
    manager->onLeftMenu();
    EXPECT_EQ(skypeCommands, Texts{commands[row]});
    EXPECT_EQ(status.checkedItemIndex(), row);  // at once, before Skype reports it
    manager->onDown();
  }
  EXPECT_EQ(status.currentItemIndex(), 0);  // past the last row, back to the first
  manager->onUp();
  EXPECT_EQ(status.currentItemIndex(), 6);
}

TEST_F(SettingsScreensTest, TheCheckMarkFollowsTheStatusSkypeReports) {
  signIn("ONLINE");
  openSettings({0});
  auto& status = top<StatusSettingScreen>();
  const std::pair<const char*, int32_t> reports[] = {{"DND", 4},       {"SKYPEME", 1},  {"NA", 3},      {"INVISIBLE", 5},
                                                     {"SKYPEOUT", 6},  {"OFFLINE", 6},  {"AWAY", 2},    {"ONLINE", 0}};
  for (const auto& [keyword, row] : reports) {
    model->skypeNotificationReceived(std::string("USERSTATUS ") + keyword);
    EXPECT_EQ(status.checkedItemIndex(), row) << keyword;
  }
  EXPECT_EQ(StatusSettingScreen::rowOfStatus(42), 6);
}

TEST_F(SettingsScreensTest, RingTonesPlayAsTheCursorMovesAndAreStoredOnlyWhenChosen) {
  device->ringStyle = 3;
  openSettings({1, 0});
  ASSERT_TRUE((stackIs<IdleScreen, MenuScreen, SettingScreen, ToneSettingScreen, RingToneSettingScreen>(*manager)));
  auto& ring = top<RingToneSettingScreen>();
  EXPECT_EQ(ring.currentItemIndex(), 0);  // on silence, whatever the style
  device->calls.clear();
  manager->onDown();
  manager->onUp();
  manager->onUp();  // from silence to the last tone
  auto calls = device->calls;
  std::erase_if(calls, [](const std::string& c) { return c != "ringPreview" && !c.starts_with("setRingStyle"); });
  EXPECT_EQ(calls, (Texts{"setRingStyle 1", "ringPreview", "setRingStyle 3", "setRingStyle 0", "ringPreview",
                          "setRingStyle 3", "setRingStyle 10", "ringPreview", "setRingStyle 3"}));
  EXPECT_EQ(device->ringStyle, 3);

  device->calls.clear();
  manager->onLeftMenu();
  EXPECT_EQ(device->ringStyle, 10);
  EXPECT_EQ(device->count("ringPreview"), 1u);
  expectGolden(device->pictures.back(), "ring_tone_chosen");  // the check mark on the cursor row
}

TEST_F(SettingsScreensTest, KeyToneOnOrOff) {
  device->keyToneVolume = 0.3f;
  openSettings({1, 1});
  ASSERT_TRUE(isExactly<KeyToneSettingScreen>(*manager->screenStack().back()));
  expectGolden(device->pictures.back(), "key_tone_on");
  manager->onDown();
  manager->onLeftMenu();
  EXPECT_EQ(device->keyToneVolume, 0.0f);
  expectGolden(device->pictures.back(), "key_tone_off");
  manager->onUp();
  manager->onLeftMenu();
  EXPECT_EQ(device->keyToneVolume, 1.0f);
  manager->onYes();
  manager->onSkype();
  EXPECT_EQ(device->keyToneVolume, 1.0f);
}

TEST_F(SettingsScreensTest, Pictures) {
  signIn("DND");
  device->ringStyle = 3;
  openSettings({});
  expectGolden(device->pictures.back(), "settings");
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "status_setting");  // no mark on the two rows shown
  for (int i = 0; i < 3; ++i) manager->onDown();
  expectGolden(device->pictures.back(), "status_setting_mark_below");
  manager->onRightMenu();
  manager->onDown();
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "tone_settings");
  manager->onLeftMenu();
  manager->onDown();
  manager->onDown();
  expectGolden(device->pictures.back(), "ring_tone_mark_below");
  manager->onUp();
  manager->onUp();
  manager->onUp();
  expectGolden(device->pictures.back(), "ring_tone_last");
}

TEST_F(SettingsScreensTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  signIn("ONLINE");
  openSettings({});
  expectGolden(device->pictures.back(), "settings_zh-Hant");
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "status_setting_zh-Hant");
  manager->onRightMenu();
  manager->onDown();
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "tone_settings_zh-Hant");
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "ring_tone_zh-Hant");
  manager->onRightMenu();
  manager->onDown();
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "key_tone_zh-Hant");
}

TEST_F(SettingsScreensTest, WithoutAUserNoStatusIsChecked) {
  openSettings({0});
  EXPECT_EQ(top<StatusSettingScreen>().checkedItemIndex(), -1);
}
