// Number entry and PC mode: a number typed from any screen, its 14-character bound, deleting
// and dialling; PC mode giving way to number entry and the contacts. (PC mode's Skype keys go
// through the control center's Skype connection: tests/controlcenter/core.)
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/PcModeScreen.h"
#include "controlcenter/screens/SkypeOutScreen.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

class NumberEntryTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeManager();
    manager->onSkypeConnected();
  }

  SkypeOutScreen* entry() { return dynamic_cast<SkypeOutScreen*>(manager->screenStack().back().get()); }

  // Presses the keys of the text in turn: digits, "*", "#", and "+" for Out.
  void type(const std::string& keys) {
    for (char k : keys) {
      if (k == '+') manager->onOut();
      else if (k == '*') manager->onAsterisk();
      else if (k == '#') manager->onSharp();
      else manager->onDigit(std::string(1, k));
    }
  }

  std::shared_ptr<ScreenManager> manager;
};

class VolumeTest : public NumberEntryTest {};

}  // namespace

TEST_F(NumberEntryTest, KeysTypedAnywhereBuildANumberOfAtMostFourteenCharacters) {
  struct Case {
    const char* keys;
    const char* number;
  };
  const Case cases[] = {
      {"0", "0"},
      {"+44*#", "+44*#"},
      {"00123456789012", "00123456789012"},
      {"001234567890123", "00123456789012"},   // the 15th character is ignored
      {"0012345678901+", "0012345678901+"},    // "+" is the 14th
      {"00123456789012+", "00123456789012"},   // and counts like any key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    manager->onNo();
    type(c.keys);
    ASSERT_TRUE((stackIs<IdleScreen, SkypeOutScreen>(*manager)));
    EXPECT_EQ(entry()->number(), c.number);
    EXPECT_TRUE(device->pictures.back().samePixels(entry()->getComposedImage()));
  }
}

TEST_F(NumberEntryTest, YesDialsTheNumberAndTheEntryStays) {
  type("0012345");
  skypeCommands.clear();
  manager->onYes();
  manager->onLeftMenu();
  EXPECT_EQ(skypeCommands, (Texts{"CALL 0012345", "CALL 0012345"}));
  EXPECT_TRUE((stackIs<IdleScreen, SkypeOutScreen>(*manager)));
  // List, Record, Up, Down and Skype do nothing here; No clears down to the root.
  skypeCommands.clear();
  for (auto key : {&ScreenManager::onList, &ScreenManager::onRecord, &ScreenManager::onUp, &ScreenManager::onDown,
                   &ScreenManager::onSkype})
    ((*manager).*key)();
  EXPECT_EQ(entry()->number(), "0012345");
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_TRUE(recorderCommands.empty());
  manager->onNo();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(NumberEntryTest, RightDeletesTheLastCharacterAndClosesOnTheFirst) {
  type("123");
  manager->onRightMenu();
  EXPECT_EQ(entry()->number(), "12");
  manager->onRightMenu();
  manager->onRightMenu();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  // An entry without characters draws its hints only, dials the empty number and closes.
  manager->pushScreen(std::make_shared<SkypeOutScreen>(std::nullopt));
  expectGolden(device->pictures.back(), "number_entry_empty");
  skypeCommands.clear();
  manager->onYes();
  EXPECT_EQ(skypeCommands, (Texts{"CALL "}));
  manager->onRightMenu();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(NumberEntryTest, AnEntryOverACallScreenIsClearedWithIt) {
  auto call = makeCallRecord({.id = "5", .status = 4});
  manager->pushScreen(std::make_shared<CallRingingScreen>(call, *manager));
  type("5");
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen, SkypeOutScreen>(*manager)));
  manager->onNo();
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));
}

TEST_F(NumberEntryTest, PcModeGivesWayToNumberEntryAndContacts) {
  const std::pair<void (*)(ScreenManager&), const char*> cases[] = {
      {[](ScreenManager& m) { m.onDigit("5"); }, "5"},
      {[](ScreenManager& m) { m.onOut(); }, "+"},
      {[](ScreenManager& m) { m.onAsterisk(); }, "*"},
  };
  for (const auto& [press, number] : cases) {
    manager->onSkype();
    ASSERT_TRUE((stackIs<IdleScreen, PcModeScreen>(*manager)));
    press(*manager);
    ASSERT_TRUE((stackIs<IdleScreen, SkypeOutScreen>(*manager))) << number;
    EXPECT_EQ(entry()->number(), number);
    manager->onNo();
  }
  manager->onSkype();
  manager->onList();
  ASSERT_TRUE((stackIs<IdleScreen, ContactListScreen>(*manager)));
  EXPECT_EQ(static_cast<ContactListScreen&>(*manager->screenStack().back()).group(), ContactListScreen::kAllContacts);
  manager->onRightMenu();
  manager->onSkype();
  manager->onLeftMenu();  // nothing
  manager->onVolUp();
  EXPECT_TRUE((stackIs<IdleScreen, PcModeScreen, VolumeScreen>(*manager)));
  runFor(1.1);
  manager->onRightMenu();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(NumberEntryTest, Pictures) {
  type("5");
  expectGolden(device->pictures.back(), "number_entry_one");
  type("5512345678+*#");
  expectGolden(device->pictures.back(), "number_entry_full");  // wraps onto a second line
  manager->onNo();
  manager->onSkype();
  expectGolden(device->pictures.back(), "pc_mode");
}

TEST_F(NumberEntryTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  type("+886");
  expectGolden(device->pictures.back(), "number_entry_zh-Hant");
  manager->onNo();
  manager->onSkype();
  expectGolden(device->pictures.back(), "pc_mode_zh-Hant");
}

// The volume screen with no handset, or one that reports a volume below 0, starts from 0.
TEST_F(VolumeTest, AVolumeBelowZeroCountsAsZero) {
  for (float reported : {-1.0f, -0.25f}) {
    device->volume = reported;
    VolumeScreen screen(*manager);
    EXPECT_EQ(screen.currentVolume(), 0.0f);
    expectGolden(screen.getComposedImage(), "volume_no_bars");
    screen.onVolumeUp(std::nullopt, *manager);
    EXPECT_FLOAT_EQ(device->volume, 1.0f / 12);
  }
  auto bare = ScreenManager::initWithDefaults();  // no handset: the manager answers -1
  EXPECT_EQ(VolumeScreen(*bare).currentVolume(), 0.0f);
}

TEST_F(VolumeTest, Pictures) {
  device->volume = 1.0f;
  manager->onVolUp();
  expectGolden(device->pictures.back(), "volume_six_bars");
  manager->onMute();  // no bar filled; the screen still closes a second after the last volume key
  expectGolden(device->pictures.back(), "volume_no_bars");
  EXPECT_EQ(device->volume, 0.0f);
  runFor(1.1);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(VolumeTest, PictureInTraditionalChinese) {
  useLanguage("zh-Hant");
  device->volume = 0.3f;
  manager->onVolDown();
  expectGolden(device->pictures.back(), "volume_two_bars_zh-Hant");
}
