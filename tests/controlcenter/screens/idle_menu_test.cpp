// The home screen and the main menu: where their keys lead and what they show.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/CallListSelectScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ContactListSelectScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/PcModeScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SettingScreen.h"
#include "controlcenter/screens/VoicemailListScreen.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

using Key = void (ScreenManager::*)();

class IdleMenuTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    manager = makeManager();
    manager->onSkypeConnected();
  }

  // Every "GET <property>" is answered "<property> <value>", the value from `values` or "1";
  // the exact replies of the fixture come first.
  void answerEveryGet(std::map<std::string, std::string> values) {
    SkypeController::getInstance()->setCommandSender([this, values](const std::string& command) -> Text {
      skypeCommands.push_back(command);
      if (auto reply = skypeReplies.find(command); reply != skypeReplies.end()) return reply->second;
      if (!command.starts_with("GET ")) return std::nullopt;
      const std::string property = command.substr(4);
      const auto value = values.find(property);
      return property + " " + (value == values.end() ? "1" : value->second);
    });
  }

  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(IdleMenuTest, IdleKeysOpenTheirScreensAndTalkToSkype) {
  struct Case {
    const char* name;
    Key key;
    std::function<bool(const Screenable&)> opened;  // null: nothing is pushed
    Texts commands;
  };
  const auto contactsOfAll = [](const Screenable& s) {
    return isExactly<ContactListScreen>(s) && static_cast<const ContactListScreen&>(s).group() == 0;
  };
  const Case cases[] = {
      {"left", &ScreenManager::onLeftMenu, [](const Screenable& s) { return isExactly<MenuScreen>(s); }, {}},
      {"right", &ScreenManager::onRightMenu,
       [](const Screenable& s) { return isExactly<CallListScreen>(s) && static_cast<const CallListScreen&>(s).currentListType() == 0; },
       {}},
      {"yes", &ScreenManager::onYes, nullptr, {"FOCUS", "BTN_RELEASED YES"}},
      {"up", &ScreenManager::onUp, contactsOfAll, {}},
      {"down", &ScreenManager::onDown, contactsOfAll, {}},
      {"list", &ScreenManager::onList, contactsOfAll, {}},
      {"skype", &ScreenManager::onSkype, [](const Screenable& s) { return isExactly<PcModeScreen>(s); }, {"FOCUS"}},
      {"no", &ScreenManager::onNo, nullptr, {}},  // the root stays
  };
  for (const Case& c : cases) {
    skypeCommands.clear();
    ((*manager).*c.key)();
    const auto& stack = manager->screenStack();
    ASSERT_TRUE(isExactly<IdleScreen>(*stack.front())) << c.name;
    if (c.opened) {
      ASSERT_EQ(stack.size(), 2u) << c.name;
      EXPECT_TRUE(c.opened(*stack.back())) << c.name;
    } else {
      EXPECT_EQ(stack.size(), 1u) << c.name;
    }
    EXPECT_EQ(skypeCommands, c.commands) << c.name;
    manager->clearStaticScreen();
  }
}

TEST_F(IdleMenuTest, IdlePictureWithUserAndVoicemails) {
  answerEveryGet({{"CURRENTUSERHANDLE", "alice"}, {"USER alice DISPLAYNAME", "Alice"}, {"USER alice FULLNAME", ""}});
  skypeReplies["SEARCH VOICEMAILS"] = "VOICEMAILS 7, 8";
  SkypeController* skype = SkypeController::getInstance();
  skype->updateCurrentUser();
  skype->updateVoicemails();
  ASSERT_EQ(skype->voicemails().size(), 2u);

  device->ringStyle = 3;
  manager->updateScreen();
  expectGolden(device->pictures.back(), "idle_user_voicemail");  // ringer and voicemail side by side

  // The name follows the data model: a redraw after the update shows the new one.
  skypeReplies["GET USER alice DISPLAYNAME"] = "USER alice DISPLAYNAME \xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e";
  skype->updateCurrentUser();
  manager->screenStack().front()->onContactInfoUpdated(skype->currentUser(), *manager);
  expectGolden(device->pictures.back(), "idle_user_chinese");
}

TEST_F(IdleMenuTest, MenuCursorWrapsOverTheFiveEntries) {
  manager->onLeftMenu();
  auto menu = std::dynamic_pointer_cast<MenuScreen>(manager->screenStack().back());
  ASSERT_TRUE(menu);
  expectGolden(device->pictures.back(), "menu_first");
  manager->onUp();
  EXPECT_EQ(menu->currentItemIndex(), 4);
  expectGolden(device->pictures.back(), "menu_recorder");  // the separator below the last entry
  manager->onDown();
  EXPECT_EQ(menu->currentItemIndex(), 0);
  for (int i = 0; i < 4; ++i) manager->onDown();
  EXPECT_EQ(menu->currentItemIndex(), 4);
  manager->onDown();
  EXPECT_EQ(menu->currentItemIndex(), 0);

  manager->onYes();  // only the left soft key opens
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen>(*manager)));
  manager->onRightMenu();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(IdleMenuTest, MenuEntriesOpenTheirScreens) {
  const std::function<bool(const Screenable&)> opened[] = {
      [](const Screenable& s) { return isExactly<CallListSelectScreen>(s); },
      [](const Screenable& s) { return isExactly<ContactListSelectScreen>(s); },
      [](const Screenable& s) { return isExactly<VoicemailListScreen>(s); },
      [](const Screenable& s) { return isExactly<SettingScreen>(s); },
  };
  for (int entry = 0; entry < 4; ++entry) {
    manager->pushScreen(std::make_shared<MenuScreen>());
    for (int i = 0; i < entry; ++i) manager->onDown();
    manager->onLeftMenu();
    ASSERT_EQ(manager->screenStack().size(), 3u) << entry;
    EXPECT_TRUE(opened[entry](*manager->screenStack().back())) << entry;
    manager->onRightMenu();  // back to the menu, its cursor kept
    EXPECT_EQ(std::dynamic_pointer_cast<MenuScreen>(manager->screenStack().back())->currentItemIndex(), entry);
    manager->clearStaticScreen();
  }

  // The recorder entry: launch the recorder when none runs, else offer to record.
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->onUp();
  recorderCommands.clear();
  manager->onLeftMenu();
  EXPECT_EQ(recorderCommands, Texts{"FOCUS"});
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen>(*manager)));
  RecorderController::getInstance()->handleRecorderResponseMessage("PING");
  manager->onLeftMenu();
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen, BeginRecordingScreen>(*manager)));
}
