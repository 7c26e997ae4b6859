// The recorder state for the screens: presence, status, and the stack edits of each reply.
#include "controlcenter/screens/ActivateRecorderScreen.h"
#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/PauseRecordingScreen.h"
#include "controlcenter/screens/PlaceholderScreens.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/callInfo.h"
#include "platform/scripting/Scripting.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

using Root = SkypeDisconnectedScreen;

class RecorderControllerTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeManager();
    recorder->setScreenManager(manager);
  }
  void reply(const std::string& text) { recorder->handleRecorderResponseMessage(text); }

  RecorderController* recorder = RecorderController::getInstance();
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(RecorderControllerTest, PresenceLastsOneAndAHalfSecondsAfterEachPing) {
  EXPECT_FALSE(recorder->isRecorderExists());
  reply("PING");
  EXPECT_TRUE(recorder->isRecorderExists());
  runFor(1.0);
  reply("PING");
  runFor(1.4);
  EXPECT_TRUE(recorder->isRecorderExists());
  runFor(0.2);
  EXPECT_FALSE(recorder->isRecorderExists());
  EXPECT_EQ(manager->screenStack().size(), 1u);  // a ping edits no stack
}

TEST_F(RecorderControllerTest, StatusFollowsTheRecorderWithOrWithoutManagers) {
  // With no manager registered the state still follows, and nothing else happens.
  recorder->removeScreenManager(manager.get());
  const std::pair<const char*, int32_t> replies[] = {
      {"STATUS RECORDING", 1}, {"STATUS PLAYING", 1}, {"STATUS RECORDING_PAUSE", 2}, {"STATUS PLAYING_PAUSE", 2},
      {"STATUS IDLE", 0},      {"STATUS RECORDING", 1}, {"RECORDER ACTIVATED", 0},   {"STATUS RECORDING ", 0}};
  for (const auto& [text, status] : replies) {
    reply(text);
    EXPECT_EQ(recorder->recorderStatus(), status) << text;
  }
  EXPECT_TRUE(stackIs<Root>(*manager));
}

TEST_F(RecorderControllerTest, RecordingScreensFollowTheStatus) {
  manager->pushScreen(std::make_shared<MenuScreen>());
  manager->pushScreen(std::make_shared<BeginRecordingScreen>());
  reply("STATUS RECORDING");
  EXPECT_TRUE((stackIs<Root, RecordingScreen>(*manager)));
  std::weak_ptr<Screenable> first = manager->screenStack().back();
  reply("STATUS RECORDING");  // reported again: a new screen in place of the old
  EXPECT_TRUE((stackIs<Root, RecordingScreen>(*manager)));
  EXPECT_TRUE(first.expired());
  reply("STATUS RECORDING_PAUSE");
  EXPECT_TRUE((stackIs<Root, PauseRecordingScreen>(*manager)));
  reply("STATUS RECORDING");
  EXPECT_TRUE((stackIs<Root, RecordingScreen>(*manager)));
  manager->pushScreen(std::make_shared<MenuScreen>());
  reply("STATUS IDLE");  // no clearing: only the recording screen goes
  EXPECT_TRUE((stackIs<Root, MenuScreen>(*manager)));
}

TEST_F(RecorderControllerTest, IdleAfterPauseRemovesThePausedScreenAndPushesNothing) {
  reply("STATUS RECORDING_PAUSE");
  manager->pushScreen(std::make_shared<PauseRecordingScreen>());  // a stray second one
  reply("STATUS IDLE");
  EXPECT_TRUE(stackIs<Root>(*manager));
}

TEST_F(RecorderControllerTest, IdleWhileIdleLeavesTheOffer) {
  manager->pushScreen(std::make_shared<BeginRecordingScreen>());
  reply("STATUS IDLE");
  EXPECT_TRUE((stackIs<Root, BeginRecordingScreen>(*manager)));
}

TEST_F(RecorderControllerTest, ActivatedRecorderOffersRecording) {
  manager->pushScreen(std::make_shared<ActivateRecorderScreen>());
  manager->pushScreen(std::make_shared<MenuScreen>());
  reply("RECORDER ACTIVATED");
  EXPECT_TRUE((stackIs<Root, BeginRecordingScreen>(*manager)));
}

TEST_F(RecorderControllerTest, CallScreensGetTheStateInsteadOfAScreen) {
  auto call = std::make_shared<callInfo>();
  call->setCallID("42");
  auto inProgress = std::make_shared<CallInProgressScreen>(call, *manager);
  manager->pushScreen(inProgress);
  reply("PING");
  reply("STATUS RECORDING");
  EXPECT_TRUE((stackIs<Root, CallInProgressScreen>(*manager)));
  EXPECT_TRUE(inProgress->recorderExists());
  EXPECT_EQ(inProgress->recorderStatus(), 1);

  // A ringing call keeps the offer away too, and is not told.
  manager->pushScreen(std::make_shared<CallRingingScreen>(call, *manager));
  reply("RECORDER ACTIVATED");
  EXPECT_TRUE((stackIs<Root, CallInProgressScreen, CallRingingScreen>(*manager)));
  EXPECT_EQ(inProgress->recorderStatus(), 0);
}

TEST_F(RecorderControllerTest, EveryRegisteredManagerIsEdited) {
  auto second = makeManager();
  recorder->setScreenManager(second);
  reply("STATUS RECORDING");
  EXPECT_TRUE((stackIs<Root, RecordingScreen>(*manager)));
  EXPECT_TRUE((stackIs<Root, RecordingScreen>(*second)));
}

TEST_F(RecorderControllerTest, RequestsGoToTheRecorder) {
  scripting::clearScriptRuns();
  recorder->record();
  recorder->pause();
  recorder->resume();
  recorder->stop();
  recorder->sendCommand("GET STATUS");
  EXPECT_EQ(recorderCommands, (Texts{"FOCUS", "SET STATUS RECORD", "SET STATUS PAUSE", "SET STATUS RESUME",
                                     "SET STATUS STOP", "GET STATUS"}));
  ASSERT_EQ(scripting::scriptRuns().size(), 1u);
  EXPECT_EQ(scripting::scriptRuns()[0].source, "reopen application \"tovaCAP\"");
}
