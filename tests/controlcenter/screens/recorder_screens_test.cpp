// The recorder and notice screens: their keys and their pictures.
#include "controlcenter/screens/ActivateRecorderScreen.h"
#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/PauseRecordingScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "platform/scripting/Scripting.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

using Root = SkypeDisconnectedScreen;

class RecorderScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeManager();
    manager->pushScreen(std::make_shared<MenuScreen>());
  }
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(RecorderScreensTest, BeginRecordingAsksToRecordOrGoesAway) {
  const std::pair<const char*, void (ScreenManager::*)()> recordKeys[] = {
      {"left", &ScreenManager::onLeftMenu}, {"yes", &ScreenManager::onYes}, {"record", &ScreenManager::onRecord}};
  manager->pushScreen(std::make_shared<BeginRecordingScreen>());
  for (const auto& [name, key] : recordKeys) {
    recorderCommands.clear();
    ((*manager).*key)();
    EXPECT_EQ(recorderCommands, (Texts{"FOCUS", "SET STATUS RECORD"})) << name;
  }
  EXPECT_TRUE((stackIs<Root, MenuScreen, BeginRecordingScreen>(*manager)));

  manager->onRightMenu();  // back
  EXPECT_TRUE((stackIs<Root, MenuScreen>(*manager)));
  manager->pushScreen(std::make_shared<BeginRecordingScreen>());
  manager->onNo();  // clears, itself included
  EXPECT_TRUE(stackIs<Root>(*manager));
}

TEST_F(RecorderScreensTest, RecordingAndPausedScreensPauseResumeAndStop) {
  struct Case {
    std::shared_ptr<Screenable> screen;
    const char* leftAndRecord;
  };
  const Case cases[] = {{std::make_shared<RecordingScreen>(), "SET STATUS PAUSE"},
                        {std::make_shared<PauseRecordingScreen>(), "SET STATUS RESUME"}};
  for (const Case& c : cases) {
    auto local = makeManager();
    local->pushScreen(c.screen);
    recorderCommands.clear();
    local->onLeftMenu();
    local->onRecord();
    local->onYes();
    local->onUp();
    local->onSkype();
    local->onRightMenu();
    EXPECT_EQ(recorderCommands, (Texts{c.leftAndRecord, c.leftAndRecord, "SET STATUS STOP"}));
    EXPECT_EQ(local->screenStack().back(), c.screen);  // never removes itself

    // No on the screen shown above a menu: the menu goes, the screen stays and asks to stop.
    local = makeManager();
    local->pushScreen(std::make_shared<MenuScreen>());
    local->pushScreen(c.screen);
    recorderCommands.clear();
    local->onNo();
    EXPECT_EQ(local->screenStack().size(), 2u);
    EXPECT_EQ(local->screenStack().back(), c.screen);
    EXPECT_EQ(recorderCommands, Texts{"SET STATUS STOP"});

    local->onVolUp();  // the volume screen comes above it
    EXPECT_TRUE(isExactly<VolumeScreen>(*local->screenStack().back()));
    EXPECT_EQ(local->screenStack()[1], c.screen);
  }
}

TEST_F(RecorderScreensTest, NoticesIgnoreTheirKeys) {
  manager->pushScreen(std::make_shared<ActivateRecorderScreen>());
  void (ScreenManager::*keys[])() = {&ScreenManager::onLeftMenu, &ScreenManager::onRightMenu, &ScreenManager::onYes,
                                     &ScreenManager::onNo,       &ScreenManager::onUp,        &ScreenManager::onDown,
                                     &ScreenManager::onSkype,    &ScreenManager::onOut,       &ScreenManager::onList,
                                     &ScreenManager::onAsterisk, &ScreenManager::onSharp,     &ScreenManager::onRecord,
                                     &ScreenManager::onVolUp,    &ScreenManager::onVolDown};
  for (auto key : keys) ((*manager).*key)();
  manager->onDigit("1");
  EXPECT_TRUE((stackIs<Root, MenuScreen, ActivateRecorderScreen>(*manager)));
  EXPECT_TRUE(recorderCommands.empty());
  EXPECT_TRUE(skypeCommands.empty());
  manager->onMute();  // the one key the notice answers
  EXPECT_EQ(skypeCommands, (Texts{"GET MUTE", "SET MUTE OFF"}));

  // The disconnected screen ignores Mute too; the key tone and the light still follow.
  auto disconnected = makeManager();
  skypeCommands.clear();
  device->calls.clear();
  for (auto key : keys) ((*disconnected).*key)();
  disconnected->onMute();
  disconnected->onDigit("1");
  EXPECT_TRUE(stackIs<Root>(*disconnected));
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_EQ(device->count("setScreen"), 0u);
  EXPECT_EQ(device->count("playKeyTone"), 16u);
  EXPECT_EQ(device->count("lighton"), 16u);
}

TEST_F(RecorderScreensTest, Pictures) {
  const std::pair<std::shared_ptr<Screenable>, const char*> screens[] = {
      {std::make_shared<BeginRecordingScreen>(), "begin_recording"},
      {std::make_shared<RecordingScreen>(), "recording"},
      {std::make_shared<PauseRecordingScreen>(), "pause_recording"},
      {std::make_shared<ActivateRecorderScreen>(), "activate_recorder"},
      {std::make_shared<SkypeDisconnectedScreen>(), "skype_disconnected"},
  };
  for (const auto& [screen, name] : screens) expectGolden(screen->getComposedImage(), name);
}

TEST_F(RecorderScreensTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  expectGolden(BeginRecordingScreen().getComposedImage(), "begin_recording_zh-Hant");
  expectGolden(PauseRecordingScreen().getComposedImage(), "pause_recording_zh-Hant");
}

// The record key's whole road on the screens' side: offer, request, the recorder's answers.
TEST_F(RecorderScreensTest, RecordKeyToRecordingScreenAndBack) {
  auto handset = makeManager();
  SkypeController::getInstance()->setAttached(true);
  SkypeController::getInstance()->setScreenManager(handset);
  RecorderController* recorder = RecorderController::getInstance();
  recorder->setScreenManager(handset);
  recorder->handleRecorderResponseMessage("PING");

  handset->onRecord();
  expectGolden(device->pictures.back(), "begin_recording");
  recorderCommands.clear();
  scripting::clearScriptRuns();
  handset->onYes();
  ASSERT_EQ(scripting::scriptRuns().size(), 1u);
  EXPECT_EQ(scripting::scriptRuns()[0].source, "reopen application \"tovaCAP\"");
  EXPECT_EQ(recorderCommands, (Texts{"FOCUS", "SET STATUS RECORD"}));

  recorder->handleRecorderResponseMessage("STATUS RECORDING");
  EXPECT_TRUE((stackIs<IdleScreen, RecordingScreen>(*handset)));
  expectGolden(device->pictures.back(), "recording");
  recorder->handleRecorderResponseMessage("STATUS IDLE");
  EXPECT_TRUE(stackIs<IdleScreen>(*handset));
}
