// The handset setting panes: the keypad family's key tab and ring tab, the screen family's ring
// and key tone tab, against the family entries and real handsets of each family.
#include <gtest/gtest.h>

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROConfigurationWriter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "platform/foundation/UserDefaults.h"
#include "simulators/handsets/kite1v1/Kite1v1Handset.h"
#include "simulators/handsets/vd40800chip/VD40800Handset.h"
#include "tests/controlcenter/core/WindowsFixture.h"

using foundation::seconds;
using kavro::test::Texts;
using kro::KROPhone;

namespace {

constexpr const char* kKite1 = kro::KROPhoneCatKite1::kModelKey;
constexpr const char* kKite2 = kro::KROPhoneCatKite2::kModelKey;

class SettingPanesTest : public kavro::test::WindowsFixture {
 protected:
  void SetUp() override {
    WindowsFixture::SetUp();
    for (const char* name : {"Kite1FunctionKeyChanged", "Kite1KeyToneVolumeChanged", "Kite2KeyToneVolumeChanged"})
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { paneNotices.push_back(n.name); });
  }
  void TearDown() override {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    WindowsFixture::TearDown();
  }
  // Stores one value of a family's "CustomizedInfo".
  static void storeCustomized(const char* model, const std::string& key, foundation::Value value) {
    auto entry = KROPhone::getConfigurationOfPhone(model).value_or(foundation::Dictionary{});
    auto info = foundation::Value(entry)["CustomizedInfo"].dictionaryValue();
    info[key] = std::move(value);
    entry["CustomizedInfo"] = info;
    KROPhone::setConfigurationForPhone(entry, model);
  }
  static foundation::Value stored(const char* model) { return foundation::Value(*KROPhone::getConfigurationOfPhone(model)); }
  kavro::test::RecordingKeyTab& keyTab() { return views.keyTab; }
  kro::KROKite1KeySetting& keys() { return interface->kite1KeySetting; }
  KROPhone* phoneAt(size_t row) { return monitor().connectedPhones().at(row).get(); }

  Texts paneNotices;
};

}  // namespace

// The key tab shows the stored functions (an index outside the function list as the key's
// default function) and key tone volume; a choice is stored and the handsets take it up.
TEST_F(SettingPanesTest, KeyTabStoresTheFunctionKeysAndKeyToneVolume) {
  startWith({{"Kite-1v2", 0x14100000}});
  storeCustomized(kKite1, "CustomKey1FunctionIndex", 3);
  storeCustomized(kKite1, "CustomKey2FunctionIndex", 7);
  storeCustomized(kKite1, "CustomKey3FunctionIndex", -1);
  load();
  EXPECT_EQ(keyTab().functions[0], (Texts{"Redial", "Hold / resume", "Next ring style", "Next online status", "Open chat"}));
  EXPECT_EQ(keyTab().selected, (std::array<int32_t, 3>{3, 1, 2}));
  EXPECT_DOUBLE_EQ(keyTab().volume, 0.5);

  auto& kite1 = static_cast<kro::KROPhoneCatKite1&>(*phoneAt(0));
  keyTab().selected[0] = 2;
  keys().setCustomKey1Function();
  EXPECT_EQ(stored(kKite1)["CustomizedInfo"]["CustomKey1FunctionIndex"].integerValue(), 2);
  EXPECT_EQ(stored(kKite1)["CustomizedInfo"]["CustomKey2FunctionIndex"].integerValue(), 7);  // left as stored
  EXPECT_EQ(stored(kKite1)["CustomizedInfo"]["RingStyle"].integerValue(), 1);
  EXPECT_EQ(paneNotices, Texts{"Kite1FunctionKeyChanged"});
  EXPECT_EQ(kite1.functionIndexOfKey(1), 2);
  keyTab().selected[2] = 4;
  keys().setCustomKey3Function();
  EXPECT_EQ(kite1.functionIndexOfKey(3), 4);

  keyTab().volume = 0.25;
  keys().setKeyVolume();
  EXPECT_DOUBLE_EQ(stored(kKite1)["KeyToneVolume"].doubleValue(), 0.25);
  EXPECT_EQ(paneNotices.back(), "Kite1KeyToneVolumeChanged");
  EXPECT_FLOAT_EQ(kite1.keyToneVolume(), 0.25f);
}

// The picture highlights the key whose menu the mouse is over; the pictures are those of the
// selected handset's version, switched when the key tab is about to be shown.
TEST_F(SettingPanesTest, KeyPicturesFollowTheMouseAndTheVersion) {
  startWith({{"Kite-1v1", 0x14100000}, {"Kite-1v2", 0x14200000}});
  load();
  EXPECT_EQ(keyTab().keyImages, (std::array<std::string, 3>{"Kite1v1F1Key", "Kite1v1F2Key", "Kite1v1F3Key"}));
  EXPECT_EQ(keyTab().hintImage, "Kite1v1NoFocus");
  keyTab().entered[1]();
  EXPECT_EQ(keyTab().hintImage, "Kite1v1F2KeyFocus");
  keyTab().exited[1]();
  EXPECT_EQ(keyTab().hintImage, "Kite1v1NoFocus");

  ASSERT_NE(dynamic_cast<kro::KROPhoneKite1v2*>(phoneAt(1)), nullptr);
  window().userSelects(1);
  window().userShowsTab("kite_1_key_setting");
  EXPECT_EQ(keyTab().keyImages, (std::array<std::string, 3>{"Kite1v2F1Key", "Kite1v2F2Key", "Kite1v2F3Key"}));
  EXPECT_EQ(keyTab().hintImage, "Kite1v2NoFocus");
  keyTab().entered[2]();
  EXPECT_EQ(keyTab().hintImage, "Kite1v2F3KeyFocus");

  window().userSelects(0);
  window().userShowsTab("kite_1_other_setting");  // another tab: the pictures stay
  EXPECT_EQ(keyTab().keyImages[0], "Kite1v2F1Key");
  window().userShowsTab("kite_1_key_setting");
  EXPECT_EQ(keyTab().keyImages[0], "Kite1v1F1Key");
}

// The ring menus: eleven styles; the stored style shown when it lies within them; a choice goes
// to the selected handset when it is of the pane's family, which stores it, and the menu shows the
// stored style again on the handset's notice; another family's handset takes nothing.
TEST_F(SettingPanesTest, RingPanesHandTheStyleToTheirFamily) {
  startWith({{"Kite-1v1", 0x14100000}, {"Kite-2v2", 0x14200000}, {"Tarn", 0x14300000}});
  auto& kite1Tab = views.kite1RingTab;
  auto& kite2Tab = views.kite2Tab;
  storeCustomized(kKite1, "RingStyle", 11);
  storeCustomized(kKite2, "RingStyle", 4);
  load();
  ASSERT_EQ(kite1Tab.styles.size(), 11u);
  EXPECT_EQ(kite1Tab.styles.front(), "Silent");
  EXPECT_EQ(kite1Tab.styles.back(), "Ring style 10");
  EXPECT_EQ(kite1Tab.selected, -1);  // 11 is no style: left as it was
  EXPECT_EQ(kite2Tab.selected, 4);

  auto* kite1 = static_cast<kro::KROPhoneCatKite1*>(phoneAt(0));
  auto* kite2 = static_cast<kro::KROPhoneCatKite2*>(phoneAt(1));
  struct Case {
    int32_t row;
    bool keypadPane;
    int32_t style;
    bool taken;
  };
  const Case cases[] = {
      {0, true, 6, true},
      {1, true, 9, false},  // a screen handset: not the keypad pane's
      {1, false, 0, true},
      {2, false, 2, false},  // a Tarn: neither family's
      {0, false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    window().userSelects(c.row);
    auto& tab = c.keypadPane ? kite1Tab : kite2Tab;
    const char* model = c.keypadPane ? kKite1 : kKite2;
    const int32_t before = stored(model)["CustomizedInfo"]["RingStyle"].integerValue();
    tab.selected = c.style;
    (c.keypadPane ? static_cast<kro::KRORingStyleSetting&>(interface->kite1OtherSetting)
                  : interface->kite2OtherSetting).selectRingStyle();
    loop.runFor(seconds(0.5));  // the first version programs its melody
    EXPECT_EQ(stored(model)["CustomizedInfo"]["RingStyle"].integerValue(), c.taken ? c.style : before);
    if (!c.taken) continue;
    EXPECT_EQ(c.keypadPane ? kite1->ringStyle() : kite2->ringStyle(), c.style);
    tab.selected = -1;  // shown again from the store on the handset's notice
    foundation::NotificationCenter::defaultCenter().post(c.keypadPane ? "Kite1RingStyleChanged" : "Kite2RingStyleChanged");
    EXPECT_EQ(tab.selected, c.style);
  }

  // The handset's own function key steps its style; the keypad pane follows.
  kite1->handleFunctionKey(kro::KROPhoneCatKite1::kNextRingStyle);
  loop.runFor(seconds(0.5));
  EXPECT_EQ(kite1Tab.selected, 7);
}

// The preview plays the selected handset's style when the handset is of the pane's family.
TEST_F(SettingPanesTest, RingPreviewPlaysOnTheFamilysHandsets) {
  startWith({{"Kite-1v1", 0x14100000}, {"Kite-2v2", 0x14200000}});
  load();
  auto& keypad = static_cast<handsets::Kite1v1Handset&>(*handsets[0]);
  auto& screen = static_cast<handsets::VD40800Handset&>(*handsets[1]);
  const auto ringing = [&] { return keypad.isRinging(); };
  window().userSelects(0);
  interface->kite2OtherSetting.ringStylePreview();
  loop.runFor(seconds(0.05));
  EXPECT_FALSE(ringing());
  interface->kite1OtherSetting.ringStylePreview();
  loop.runFor(seconds(0.05));
  EXPECT_TRUE(ringing());
  loop.runFor(seconds(1));
  EXPECT_FALSE(ringing());

  window().userSelects(1);
  interface->kite1OtherSetting.ringStylePreview();
  loop.runFor(seconds(0.05));
  EXPECT_FALSE(screen.isRinging());
  interface->kite2OtherSetting.ringStylePreview();
  loop.runFor(seconds(0.5));
  EXPECT_TRUE(screen.isRinging());
}

// The screen family's key tone slider shows and stores "KeyToneVolume" of its entry; its handsets
// take the new volume up.
TEST_F(SettingPanesTest, ScreenFamilyKeyToneVolume) {
  startWith({{"Kite-2v2", 0x14100000}});
  auto entry = *KROPhone::getConfigurationOfPhone(kKite2);
  entry["KeyToneVolume"] = 0.75;
  KROPhone::setConfigurationForPhone(entry, kKite2);
  load();
  EXPECT_DOUBLE_EQ(views.kite2Tab.volume, 0.75);
  views.kite2Tab.volume = 0.125;
  interface->kite2OtherSetting.setKeyVolume();
  EXPECT_DOUBLE_EQ(stored(kKite2)["KeyToneVolume"].doubleValue(), 0.125);
  EXPECT_EQ(paneNotices, Texts{"Kite2KeyToneVolumeChanged"});
  EXPECT_FLOAT_EQ(phoneAt(0)->keyToneVolume(), 0.125f);
}

namespace {

// A first start: no preferences at all, the panes loaded before any handset.
class FirstStartPanesTest : public kavro::test::PhoneFixture {
 protected:
  void SetUp() override {
    foundation::Bundle::setMain(foundation::Bundle(KAVRO_BIN_DIR "/../root/Applications/KAVRO Control Center.app"));
    PhoneFixture::SetUp();
    kro::KROConfigurationWriter::shared().flush();
    foundation::UserDefaults::standard().removePersistentDomainForName(kro::KROControlCenter::kPreferencesDomain);
  }
  void TearDown() override {
    interface.reset();
    PhoneFixture::TearDown();
  }

  kavro::test::RecordingViews views;
  std::unique_ptr<kro::KROMainInterface> interface;
};

}  // namespace

// The screen family's entry is made when its first handset is opened, after the panes have read
// the settings: the key tone slider shows the stored volume all the same, and so does the ring
// menu its stored style.
TEST_F(FirstStartPanesTest, TheScreenFamilysPaneShowsWhatItsFirstHandsetStored) {
  ASSERT_FALSE(KROPhone::getConfigurationOfPhone(kKite2));
  start();
  interface = views.load();
  views.kite2Tab.volume = 0;
  plug("Kite-2v2", 0x14100000);
  settle();
  ASSERT_TRUE(KROPhone::getConfigurationOfPhone(kKite2));
  const foundation::Value entry(*KROPhone::getConfigurationOfPhone(kKite2));
  EXPECT_DOUBLE_EQ(entry["KeyToneVolume"].doubleValue(), 0.5);
  EXPECT_DOUBLE_EQ(views.kite2Tab.volume, 0.5);
  EXPECT_EQ(views.kite2Tab.selected, entry["CustomizedInfo"]["RingStyle"].integerValue());
}
