// The screen handset from plug-in to pictures: start, display set-up, keys through the key
// matrix to the screens, long presses, the recorder screens, ring, sleep and wake, detach.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "platform/foundation/Bundle.h"
#include "platform/scripting/Scripting.h"
#include "tests/controlcenter/core/Kite2Fixture.h"

using namespace kavro::test;
using foundation::seconds;
using kro::KROPhoneKite2v2;

namespace {

bool registered(const std::vector<std::shared_ptr<screens::ScreenManager>>& managers, const screens::ScreenManager* m) {
  return std::any_of(managers.begin(), managers.end(), [m](const auto& r) { return r.get() == m; });
}

}  // namespace

class Kite2Handset : public Kite2Fixture {};

TEST_F(Kite2Handset, StartsFromItsTwoReferencesAndShowsItsFirstPictureASecondLater) {
  plugAndStart();
  skype->setAvailable(false);  // Skype goes away before the screen manager comes
  loop.runFor(seconds(0.01));
  ASSERT_FALSE(screens::SkypeController::getInstance()->isAttached());
  ASSERT_EQ(monitor().connectedPhones().size(), 1u);
  KROPhoneKite2v2* handset = phone();
  ASSERT_NE(handset, nullptr);
  EXPECT_TRUE(handset->isConnectedToDevice());
  EXPECT_EQ(sim->keyboardMasks(), (std::pair<uint8_t, uint8_t>{5, 5}));
  std::vector<uint8_t> blocks(KROPhoneKite2v2::kDisplayRegistersA.begin(), KROPhoneKite2v2::kDisplayRegistersA.end());
  blocks.insert(blocks.end(), KROPhoneKite2v2::kDisplayRegistersB.begin(), KROPhoneKite2v2::kDisplayRegistersB.end());
  EXPECT_EQ(sim->registers(), blocks);
  EXPECT_EQ(blocks.size(), 69u);
  EXPECT_EQ((std::vector<uint8_t>(blocks.begin(), blocks.begin() + 6)),
            (std::vector<uint8_t>{0x62, 0x0C, 0x14, 0x62, 0x0C, 0x94}));
  EXPECT_EQ((std::vector<uint8_t>(blocks.end() - 9, blocks.end())),
            (std::vector<uint8_t>{0x63, 0x0C, 0x30, 0x60, 0x0C, 0x01, 0x60, 0x0C, 0x09}));

  // Nothing on the display until the screen manager comes.
  loop.runFor(seconds(0.9));
  EXPECT_EQ(handset->screenManager(), nullptr);
  EXPECT_FALSE(sim->isBacklightOn());
  EXPECT_EQ(sim->pagesShown(), 0);

  loop.runFor(seconds(0.2));
  const auto& manager = handset->screenManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(sim->isBacklightOn());
  ASSERT_GE(sim->pagesShown(), 1);
  ASSERT_TRUE(screens::isExactly<screens::SkypeDisconnectedScreen>(*manager->screenStack().back()));
  EXPECT_TRUE(sim->picture().samePixels(manager->screenStack().back()->getComposedImage()));
  EXPECT_GT(sim->picture().darkPixelCount(), 0);
  for (const auto& transfer : sim->displayTransfers())
    EXPECT_EQ(transfer, (handsets::VD40800Handset::DisplayTransfer{0, 0, 102, 0, 918}));
  EXPECT_EQ(sim->strayBits(), 0);
  EXPECT_TRUE(registered(screens::SkypeController::getInstance()->screenManagers(), manager.get()));
  EXPECT_TRUE(registered(screens::RecorderController::getInstance()->screenManagers(), manager.get()));
}

TEST_F(Kite2Handset, EveryMatrixKeyReachesTheScreens) {
  startRunning();
  const auto log = pushKeyLog();
  const std::pair<uint32_t, const char*> matrix[] = {
      {0x11, "mute"},  {0x12, "vol-"},    {0x13, "digit 2"}, {0x14, "digit 3"}, {0x15, "#"},
      {0x21, "up"},    {0x22, "down"},    {0x23, "digit 1"}, {0x24, "digit 7"}, {0x25, "digit 0"},
      {0x31, "right"}, {0x32, "no"},      {0x33, "list"},    {0x34, "digit 6"}, {0x35, "*"},
      {0x41, "record"}, {0x42, "vol+"},   {0x43, "out"},     {0x44, "digit 5"}, {0x45, "digit 9"},
      {0x51, "left"},  {0x52, "yes"},     {0x53, "skype"},   {0x54, "digit 4"}, {0x55, "digit 8"},
  };
  for (auto [code, name] : matrix) {
    log->log.clear();
    tap(code);
    EXPECT_EQ(log->log, Texts{name}) << std::hex << code;
  }
  // Codes inside the range but outside the matrix, and the release code, do nothing.
  log->log.clear();
  for (uint32_t code : {0x16u, 0x1Fu, 0x20u, 0x56u, 0x00u}) tap(code);
  EXPECT_TRUE(log->log.empty());
  EXPECT_EQ(monitor().currentPhone(), phone());
}

TEST_F(Kite2Handset, HeldKeysRepeatOrActUntilTheNextKeyEvent) {
  startRunning();
  const auto log = pushKeyLog();

  // Up: at once, again after 0.8 s, then every 0.08 s until another key event.
  sim->pressKey(0x21);
  loop.runFor(seconds(0.79));
  EXPECT_EQ(log->log, Texts{"up"});
  loop.runFor(seconds(0.02));
  EXPECT_EQ(log->log, (Texts{"up", "up"}));
  loop.runFor(seconds(0.08 * 3));
  EXPECT_EQ(log->log.size(), 5u);
  sim->releaseKey(0x21);
  loop.runFor(seconds(2));
  EXPECT_EQ(log->log.size(), 5u);

  // 0: the digit at once, then No and Out.
  log->log.clear();
  sim->pressKey(0x25);
  loop.runFor(seconds(0.9));
  EXPECT_EQ(log->log, (Texts{"digit 0", "no", "out"}));
  sim->releaseKey(0x25);

  // A key event outside the matrix ends the long press of the key before it.
  log->log.clear();
  sim->pressKey(0x22);
  loop.runFor(seconds(0.5));
  sim->pressKey(0x16);
  loop.runFor(seconds(2));
  EXPECT_EQ(log->log, Texts{"down"});

  // No held hides Skype's window and leaves the screens alone.
  log->log.clear();
  skype->clear();
  sim->pressKey(0x32);
  loop.runFor(seconds(0.9));
  EXPECT_EQ(log->log, Texts{"no"});
  const auto texts = skype->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "HIDE"), texts.end());
}

TEST_F(Kite2Handset, RecordKeyRunsTheRecordingScreens) {
  startRunning();
  screens::SkypeController::getInstance()->setAttached(true);
  Texts recorderCommands;
  controller->recorderController()->setCommandChannel([&](const std::string& t) { recorderCommands.push_back(t); });
  controller->recorderController()->handleRecorderResponseMessage("PING");
  recorderCommands.clear();  // the answer to the ping
  scripting::clearScriptRuns();
  const auto& manager = *phone()->screenManager();

  tap(0x41);
  ASSERT_TRUE(screens::isExactly<screens::BeginRecordingScreen>(*manager.screenStack().back()));
  EXPECT_TRUE(sim->picture().samePixels(manager.screenStack().back()->getComposedImage()));
  tap(0x52);
  ASSERT_FALSE(scripting::scriptRuns().empty());
  EXPECT_EQ(scripting::scriptRuns()[0].source, "reopen application \"tovaCAP\"");
  EXPECT_EQ(recorderCommands, (Texts{"FOCUS", "SET STATUS RECORD"}));

  controller->recorderController()->handleRecorderResponseMessage("STATUS RECORDING");
  loop.runFor(seconds(0.01));
  ASSERT_TRUE(screens::isExactly<screens::RecordingScreen>(*manager.screenStack().back()));
  EXPECT_TRUE(sim->picture().samePixels(manager.screenStack().back()->getComposedImage()));
  controller->recorderController()->handleRecorderResponseMessage("STATUS IDLE");
  loop.runFor(seconds(0.01));
  for (const auto& screen : manager.screenStack()) EXPECT_FALSE(screens::isExactly<screens::RecordingScreen>(*screen));
  EXPECT_TRUE(sim->picture().samePixels(manager.screenStack().back()->getComposedImage()));
}

TEST_F(Kite2Handset, AfterAWakeOnlyTheNewManagerIsRegisteredAndTheOldOneIsShutDown) {
  startRunning();
  const std::shared_ptr<screens::ScreenManager> before = phone()->screenManager();
  phone()->sleep();
  EXPECT_FALSE(sim->keysEnabled());
  phone()->wakeup();
  EXPECT_TRUE(sim->keysEnabled());
  loop.runFor(seconds(1.1));
  const auto& after = phone()->screenManager();
  ASSERT_NE(after, before);
  for (const auto* registry : {&screens::SkypeController::getInstance()->screenManagers(),
                               &screens::RecorderController::getInstance()->screenManagers()}) {
    EXPECT_EQ(registry->size(), 1u);
    EXPECT_TRUE(registered(*registry, after.get()));
  }
  EXPECT_EQ(before->device(), nullptr);
  EXPECT_TRUE(before->screenStack().empty());
  EXPECT_EQ(sim->registers().size(), 2 * 69u);
}

TEST_F(Kite2Handset, DetachUnregistersTheManagerAndStopsTheDevice) {
  startRunning();
  const std::shared_ptr<screens::ScreenManager> manager = phone()->screenManager();
  sim->unplug();
  loop.runFor(seconds(3));
  EXPECT_EQ(phone(), nullptr);
  EXPECT_TRUE(screens::SkypeController::getInstance()->screenManagers().empty());
  EXPECT_TRUE(screens::RecorderController::getInstance()->screenManagers().empty());
  EXPECT_EQ(manager->device(), nullptr);
}

TEST_F(Kite2Handset, RingsTheToneFileOfItsStyle) {
  startRunning();
  KROPhoneKite2v2& handset = *phone();
  EXPECT_EQ(handset.getRingStyle(), 1);  // the family's default
  handset.setRingStyle(-1);
  EXPECT_EQ(handset.getRingStyle(), -1);
  EXPECT_FALSE(handset.ringOn());
  EXPECT_FALSE(sim->isRinging());

  const std::filesystem::path tones = foundation::Bundle::main().resourcePath();
  const std::filesystem::path tone = tones / "sample7.srt";
  { std::ofstream(tone, std::ios::binary) << "kite-2 test tone seven"; }
  handset.setRingStyle(7);
  handset.ringPreview();
  loop.runFor(seconds(0.01));
  EXPECT_TRUE(sim->isRinging());
  EXPECT_TRUE(handset.isRingOn());
  EXPECT_EQ(sim->ringToneFile(tones), tone);
  loop.runFor(seconds(1));
  EXPECT_FALSE(sim->isRinging());
  EXPECT_FALSE(handset.isRingOn());
  std::filesystem::remove(tone);
}

TEST_F(Kite2Handset, KeysBeforeTheScreenManagerOnlyMakeTheHandsetCurrent) {
  plugAndStart();
  monitor().setCurrentPhone(nullptr);
  tap(0x53);
  EXPECT_EQ(monitor().currentPhone(), phone());
  EXPECT_EQ(sim->pagesShown(), 0);
  EXPECT_EQ(phone()->screenManager(), nullptr);
}

TEST_F(Kite2Handset, VolumeStepsStopAtTheEnds) {
  startRunning();
  KROPhoneKite2v2& handset = *phone();
  handset.setAudioOutVolume(0.97f, true);
  handset.processVolumeUp();
  EXPECT_FLOAT_EQ(handset.getAudioOutVolume(), 1.0f);
  handset.setAudioOutVolume(0.05f, true);
  handset.processVolumeDown();
  EXPECT_FLOAT_EQ(handset.getAudioOutVolume(), 0.0f);
  handset.setAudioOutVolume(0.5f, true);
  handset.processVolumeUp();
  EXPECT_NEAR(handset.getAudioOutVolume(), 0.57f, 0.01f);
}
