// The screen manager: its stack and clearing rules, key dispatch with the default key handling,
// the backlight, mute, the device forwards, and how a replaced manager is shut down.
#include <functional>

#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/SkypeOutScreen.h"
#include "controlcenter/screens/VoicemailPlayingScreen.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "controlcenter/screens/callInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/scripting/Scripting.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

std::shared_ptr<callInfo> call(const std::string& id) {
  auto record = std::make_shared<callInfo>();
  record->setCallID(id);
  return record;
}

class ScreenManagerTest : public ScreensTest {};

}  // namespace

TEST_F(ScreenManagerTest, StartsDisconnectedAndFollowsTheAttachState) {
  auto manager = ScreenManager::initWithDefaults();
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  manager->setDevice(device);
  EXPECT_EQ(device->calls, (Texts{"lighton", "setScreen"}));
  expectGolden(device->pictures.back(), "skype_disconnected");

  SkypeController* skype = SkypeController::getInstance();
  skype->setAttached(true);
  skype->setScreenManager(manager);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));

  // Detaching empties whatever is shown, calls and recordings included.
  manager->pushScreen(std::make_shared<CallInProgressScreen>(call("7"), *manager));
  manager->pushScreen(std::make_shared<RecordingScreen>());
  skype->skypeDettached();
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  skype->skypeAttached();
  runFor(0.5);  // the model loads, then shows the idle root
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(ScreenManagerTest, ClearingKeepsTheRootAndTheLiveStateScreens) {
  auto manager = makeManager();
  manager->pushScreen(std::make_shared<CallInProgressScreen>(call("7"), *manager));
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->pushScreen(std::make_shared<VolumeScreen>(*manager));
  manager->clearStaticScreen();
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, CallInProgressScreen>(*manager)));

  // The root is never looked at, whatever its class; a clearing with nothing to do still redraws.
  manager->removeMe(manager->screenStack()[1].get());
  const size_t before = device->count("setScreen");
  manager->clearStaticScreen();
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  EXPECT_EQ(device->count("setScreen"), before + 1);
}

TEST_F(ScreenManagerTest, ClearsTheScreensOfOneCallOrVoicemail) {
  auto manager = makeManager();
  manager->pushScreen(std::make_shared<CallRingingScreen>(call("7"), *manager));
  manager->pushScreen(std::make_shared<CallInProgressScreen>(call("8"), *manager));
  manager->pushScreen(std::make_shared<VoicemailPlayingScreen>("vm1"));
  manager->pushScreen(std::make_shared<CallOnHoldScreen>(call("7"), *manager));

  const size_t before = device->count("setScreen");
  manager->clearRelatedCallScreen("9");
  EXPECT_EQ(manager->screenStack().size(), 5u);
  EXPECT_EQ(device->count("setScreen"), before + 1);

  manager->clearRelatedCallScreen("7");
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, CallInProgressScreen, VoicemailPlayingScreen>(*manager)));
  manager->clearRelatedVoicemailScreen("vm2");
  EXPECT_EQ(manager->screenStack().size(), 3u);
  manager->clearRelatedVoicemailScreen("vm1");
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, CallInProgressScreen>(*manager)));
}

// The default key handling, on a screen that has no keys of its own.
namespace {

// A screen that answers every key with the default handling.
class DefaultScreen : public Screenable {
 public:
  graphics::Image getComposedImage() override { return createEmptyScreen(); }
};

}  // namespace

TEST_F(ScreenManagerTest, DefaultKeyHandling) {
  struct Case {
    const char* key;
    std::function<void(ScreenManager&)> press;
    std::function<bool(const ScreenManager&)> stackAfter;
  };
  using Menu = DefaultScreen;
  using Root = SkypeDisconnectedScreen;
  const std::vector<Case> cases = {
      {"left", [](auto& m) { m.onLeftMenu(); }, stackIs<Root, Menu, Menu>},
      {"yes", [](auto& m) { m.onYes(); }, stackIs<Root, Menu, Menu>},
      {"up", [](auto& m) { m.onUp(); }, stackIs<Root, Menu, Menu>},
      {"down", [](auto& m) { m.onDown(); }, stackIs<Root, Menu, Menu>},
      {"skype", [](auto& m) { m.onSkype(); }, stackIs<Root, Menu, Menu>},
      {"right: back", [](auto& m) { m.onRightMenu(); }, stackIs<Root, Menu>},
      {"no: clear", [](auto& m) { m.onNo(); }, stackIs<Root>},
      {"out: dial", [](auto& m) { m.onOut(); }, stackIs<Root, Menu, Menu, SkypeOutScreen>},
      {"5: dial", [](auto& m) { m.onDigit("5"); }, stackIs<Root, Menu, Menu, SkypeOutScreen>},
      {"*: dial", [](auto& m) { m.onAsterisk(); }, stackIs<Root, Menu, Menu, SkypeOutScreen>},
      {"#: dial", [](auto& m) { m.onSharp(); }, stackIs<Root, Menu, Menu, SkypeOutScreen>},
      {"list: contacts", [](auto& m) { m.onList(); }, stackIs<Root, ContactListScreen>},
      {"volume up", [](auto& m) { m.onVolUp(); }, stackIs<Root, Menu, Menu, VolumeScreen>},
      {"volume down", [](auto& m) { m.onVolDown(); }, stackIs<Root, Menu, Menu, VolumeScreen>},
      {"record, no recorder", [](auto& m) { m.onRecord(); }, stackIs<Root, Menu, Menu>},
      {"mute", [](auto& m) { m.onMute(); }, stackIs<Root, Menu, Menu>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto manager = makeManager();
    manager->pushScreen(std::make_shared<Menu>());
    manager->pushScreen(std::make_shared<Menu>());
    device->calls.clear();
    c.press(*manager);
    EXPECT_TRUE(c.stackAfter(*manager));
    // Every key, handled or ignored, plays one key tone and then restarts the backlight.
    ASSERT_GE(device->calls.size(), 2u);
    EXPECT_EQ(device->count("playKeyTone"), 1u);
    EXPECT_EQ(*(device->calls.end() - 2), "playKeyTone");
    EXPECT_EQ(device->calls.back(), "lighton");
  }
}

TEST_F(ScreenManagerTest, DialKeysStartTheNumberWithTheirText) {
  auto manager = makeManager();
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->onOut();
  auto* entry = dynamic_cast<SkypeOutScreen*>(manager->screenStack().back().get());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->number(), "+");
  manager->onNo();
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->onDigit("5");
  entry = dynamic_cast<SkypeOutScreen*>(manager->screenStack().back().get());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->number(), "5");
  manager->onNo();
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->onList();
  EXPECT_EQ(dynamic_cast<ContactListScreen&>(*manager->screenStack().back()).group(), 0);
}

TEST_F(ScreenManagerTest, RecordKeyOffersRecordingOnlyWhileARecorderAnswers) {
  auto manager = makeManager();
  manager->pushScreen(std::make_shared<MenuScreen>());
  scripting::clearScriptRuns();
  manager->onRecord();
  EXPECT_EQ(manager->screenStack().size(), 2u);
  ASSERT_EQ(scripting::scriptRuns().size(), 1u);
  EXPECT_EQ(scripting::scriptRuns()[0].source, "reopen application \"tovaCAP\"");
  EXPECT_EQ(recorderCommands, Texts{"FOCUS"});

  RecorderController::getInstance()->handleRecorderResponseMessage("PING");
  manager->onRecord();
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, MenuScreen, BeginRecordingScreen>(*manager)));
}

TEST_F(ScreenManagerTest, TwoVolumeUpPressesStepOnOneVolumeScreen) {
  auto manager = makeManager();
  manager->pushScreen(std::make_shared<MenuScreen>());
  device->volume = 0.5f;
  manager->onVolUp();  // shows the volume, changes nothing
  EXPECT_TRUE(device->volumesSet.empty());
  manager->onVolUp();  // reaches the volume screen, which steps
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, MenuScreen, VolumeScreen>(*manager)));
  EXPECT_EQ(device->volumesSet, std::vector<float>{0.75f});

  runFor(0.9);
  manager->onVolDown();  // restarts the one-second close timer
  runFor(0.9);
  EXPECT_TRUE(isExactly<VolumeScreen>(*manager->screenStack().back()));
  runFor(0.2);
  EXPECT_TRUE((stackIs<SkypeDisconnectedScreen, MenuScreen>(*manager)));
}

TEST_F(ScreenManagerTest, VolumeSteps) {
  struct Case {
    float from, up, down;
    int bars;
  };
  const float twelfth = 1.0f / 12;
  const Case cases[] = {
      {0.0f, twelfth, 0.0f, 0},           {0.05f, 3 * twelfth, 0.0f, 1},
      {1.0f / 6, 5 * twelfth, twelfth, 2}, {0.5f, 0.75f, 5 * twelfth, 4},
      {11 * twelfth, 1.0f, 0.75f, 6},     {1.0f, 1.0f, 0.75f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_FLOAT_EQ(VolumeScreen::stepUp(c.from), c.up);
    EXPECT_FLOAT_EQ(VolumeScreen::stepDown(c.from), c.down);
    EXPECT_EQ(VolumeScreen::barsFor(c.from), c.bars);
  }
  float v = 0;
  for (int presses = 1; presses <= 7; ++presses) {
    v = VolumeScreen::stepUp(v);
    EXPECT_EQ(VolumeScreen::barsFor(v), std::min(presses, 6));
  }
}

TEST_F(ScreenManagerTest, BacklightGoesOff30SecondsAfterTheLastKey) {
  auto manager = makeManager();
  runFor(20);
  manager->onUp();
  runFor(29);
  EXPECT_TRUE(device->lit);
  runFor(1.5);
  EXPECT_FALSE(device->lit);

  manager->lighton(-1);  // stays on, no timer
  runFor(120);
  EXPECT_TRUE(device->lit);
  manager->lightoff();
  EXPECT_FALSE(device->lit);
}

TEST_F(ScreenManagerTest, MuteTogglesOnlyOnTheExactReply) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"MUTE OFF", "SET MUTE ON"}, {"MUTE ON", "SET MUTE OFF"}, {"MUTE OFF ", "SET MUTE OFF"}, {std::nullopt, "SET MUTE OFF"}};
  auto manager = makeManager();
  for (const auto& [reply, command] : cases) {
    skypeReplies.clear();
    if (reply) skypeReplies["GET MUTE"] = *reply;
    skypeCommands.clear();
    manager->setMute();
    EXPECT_EQ(skypeCommands, (Texts{"GET MUTE", command}));
  }
}

// The mute key pressed twice before Skype has answered: the second toggle reads Skype's state
// only after the first has set it, so the two presses set two states.
TEST_F(ScreenManagerTest, MutePressedTwiceBeforeSkypeAnswersTogglesTwice) {
  answerLater();
  skypeReplies["GET MUTE"] = "MUTE OFF";
  skypeActs = [this](const std::string& command) {
    if (command.starts_with("SET MUTE ")) skypeReplies["GET MUTE"] = command.substr(4);
  };
  auto manager = makeManager();
  manager->setMute();
  manager->setMute();
  EXPECT_EQ(skypeCommands, Texts{"GET MUTE"});
  skypeAnswers();
  EXPECT_EQ(skypeCommands, (Texts{"GET MUTE", "SET MUTE ON", "GET MUTE", "SET MUTE OFF"}));
  EXPECT_EQ(skypeReplies["GET MUTE"], "MUTE OFF");
}

TEST_F(ScreenManagerTest, ForwardsToTheDeviceOrAnswersMinusOne) {
  auto manager = ScreenManager::initWithDefaults();
  EXPECT_EQ(manager->getRingStyle(), -1);
  EXPECT_EQ(manager->getVolume(), -1.0f);
  EXPECT_EQ(manager->getKeyToneVolume(), -1.0f);
  manager->onUp();  // no device: nothing to reach, nothing breaks

  manager->setDevice(device);
  manager->setRingStyle(7);
  manager->setVolume(0.25f);
  manager->setKeyToneVolume(0.1f);
  manager->ringon();
  manager->ringoff();
  manager->ringPreview();
  EXPECT_EQ(manager->getRingStyle(), 7);
  EXPECT_EQ(manager->getVolume(), 0.25f);
  EXPECT_EQ(manager->getKeyToneVolume(), 0.1f);
  EXPECT_EQ(device->count("ringon") + device->count("ringoff") + device->count("ringPreview"), 3u);
}

TEST_F(ScreenManagerTest, ARemovedRootLeavesKeysWithToneAndLightOnly) {
  auto manager = makeManager();
  manager->removeMe(manager->screenStack()[0].get());
  device->calls.clear();
  manager->onYes();
  EXPECT_EQ(device->calls, (Texts{"playKeyTone", "lighton"}));
}

TEST_F(ScreenManagerTest, ScreensDoNotKeepTheirManagerAlive) {
  std::weak_ptr<ScreenManager> weak;
  {
    auto manager = makeManager();
    weak = manager;
    manager->onSkypeConnected();  // the idle screen refers back to it
    manager->pushScreen(std::make_shared<VolumeScreen>(*manager));
  }
  EXPECT_TRUE(weak.expired());
  runFor(60);  // the screens' timers went with them
}

TEST_F(ScreenManagerTest, AShutDownManagerNeverReachesItsHandsetAgain) {
  auto manager = makeManager();
  SkypeController::getInstance()->setScreenManager(manager);
  RecorderController::getInstance()->setScreenManager(manager);
  manager->pushScreen(std::make_shared<VolumeScreen>(*manager));

  // What the handset does with the manager it replaces.
  SkypeController::getInstance()->removeScreenManager(manager.get());
  RecorderController::getInstance()->removeScreenManager(manager.get());
  manager->shutdown();
  EXPECT_TRUE(manager->screenStack().empty());
  EXPECT_EQ(device.use_count(), 1);  // the fixture's only
  device->calls.clear();

  foundation::NotificationCenter::defaultCenter().post("SkypeCurrentUserUpdated");
  skypeReplies["GET CURRENTUSERHANDLE"] = "CURRENTUSERHANDLE me";  // else the model asks again every second
  for (const char* reply : {"DISPLAYNAME Me", "FULLNAME Me", "ONLINESTATUS ONLINE", "BUDDYSTATUS 3", "IS_CF_ACTIVE FALSE"}) {
    const std::string echo = std::string("USER me ") + reply;
    skypeReplies["GET " + echo.substr(0, echo.rfind(' '))] = echo;
  }
  SkypeController::getInstance()->skypeAttached();
  manager->onYes();
  manager->pushScreen(std::make_shared<MenuScreen>());
  runFor(60);
  EXPECT_TRUE(device->calls.empty());
  EXPECT_TRUE(manager->screenStack().empty());
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(ScreenManagerTest, IdleScreenRefreshesOnlyOnTopAndOnlyOnce) {
  auto manager = makeManager();
  manager->onSkypeDisconnected();
  manager->onSkypeConnected();
  manager->onSkypeDisconnected();
  manager->onSkypeConnected();  // the idle screens replaced have stopped their timers
  manager->lighton(-1);
  device->calls.clear();
  runFor(30.5);
  EXPECT_EQ(device->count("setScreen"), 1u);

  manager->pushScreen(std::make_shared<MenuScreen>());
  device->calls.clear();
  runFor(60);
  EXPECT_EQ(device->count("setScreen"), 0u);
}

TEST_F(ScreenManagerTest, IdlePicture) {
  setenv("TZ", "UTC", 1);
  tzset();
  auto manager = makeManager();
  manager->onSkypeConnected();
  expectGolden(device->pictures.back(), "idle_ring_on");  // 09:00 on the virtual clock
  device->ringStyle = 0;
  manager->updateScreen();
  expectGolden(device->pictures.back(), "idle_ring_off");
}
