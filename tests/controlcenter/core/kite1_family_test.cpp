// The Kite-1 family on both hardware versions: keys to their Skype actions and key tones, the
// function keys by their stored indexes, the ringer and the LED patterns following the calls,
// and the volume keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "controlcenter/core/KROPhoneKite1v1.h"
#include "platform/workspace/Workspace.h"
#include "tests/controlcenter/core/Kite1Fixture.h"

using namespace kavro::test;
using foundation::seconds;
using kro::KROPhone;
using kro::KROPhoneCatKite1;

namespace {

class Kite1Family : public Kite1Fixture, public testing::WithParamInterface<const char*> {};

// A logical key, its code on each version (0: the version has no such key), its tone, and what it
// does with no call going on, the Skype window behind and the control center not active.
struct KeyCase {
  int32_t key;
  uint32_t firstVersion, secondVersion;
  char tone;
  Texts skype;
  bool activates;
  const char* notice;
};

const KeyCase kKeys[] = {
    {KROPhone::kKeySkype, 0x1C, 0x53, '#', {}, true, nullptr},
    {KROPhone::kKeyUp, 0x1D, 0x21, '#', {"BTN_RELEASED UP"}, true, nullptr},
    {KROPhone::kKeyDown, 0x1E, 0x22, '#', {"BTN_RELEASED DOWN"}, true, nullptr},
    {KROPhone::kKeyNo, 0x1F, 0x32, '#', {"BTN_RELEASED NO"}, false, nullptr},
    {KROPhone::kKeyYes, 0x20, 0x52, '#', {}, false, "DialOut"},
    {KROPhone::kKeyMute, 0x2F, 0x11, '#', {"SET MUTE ON"}, false, nullptr},
    {KROPhone::kKeyDigit0, 0xB0, 0x25, '#', {"BTN_RELEASED 0"}, true, nullptr},
    {KROPhone::kKeyDigit1, 0xB1, 0x23, '1', {"BTN_RELEASED 1"}, true, nullptr},
    {KROPhone::kKeyDigit2, 0xB2, 0x13, '2', {"BTN_RELEASED 2"}, true, nullptr},
    {KROPhone::kKeyDigit3, 0xB3, 0x14, '3', {"BTN_RELEASED 3"}, true, nullptr},
    {KROPhone::kKeyDigit4, 0xB4, 0x54, '4', {"BTN_RELEASED 4"}, true, nullptr},
    {KROPhone::kKeyDigit5, 0xB5, 0x44, '5', {"BTN_RELEASED 5"}, true, nullptr},
    {KROPhone::kKeyDigit6, 0xB6, 0x34, '6', {"BTN_RELEASED 6"}, true, nullptr},
    {KROPhone::kKeyDigit7, 0xB7, 0x24, '7', {"BTN_RELEASED 7"}, true, nullptr},
    {KROPhone::kKeyDigit8, 0xB8, 0x55, '8', {"BTN_RELEASED 8"}, true, nullptr},
    {KROPhone::kKeyDigit9, 0xB9, 0x45, '9', {"BTN_RELEASED 9"}, true, nullptr},
    {KROPhone::kKeyStar, 0xBA, 0x35, '*', {"BTN_RELEASED *"}, false, nullptr},
    {KROPhone::kKeySharp, 0xBB, 0x15, '#', {"BTN_RELEASED #"}, false, nullptr},
    {KROPhone::kKeyOut, 0xC1, 0x43, '#', {"BTN_RELEASED +"}, false, nullptr},
    {KROPhone::kKeyList, 0xC3, 0x33, '#', {}, false, "Kite1UserListClicked"},
    {KROPhone::kKeyHide, 0xC2, 0, '#', {"HIDE"}, false, nullptr},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Versions, Kite1Family, testing::Values("Kite-1v1", "Kite-1v2"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

TEST_P(Kite1Family, KeysBecomeSkypeActionsWithTheirKeyTones) {
  plugAndStart(GetParam());
  for (const KeyCase& k : kKeys) {
    const uint32_t code = isFirstVersion() ? k.firstVersion : k.secondVersion;
    if (!code) continue;
    SCOPED_TRACE("logical key " + std::to_string(k.key));
    clearHappenings();
    tonePlayed();
    press(code);
    loop.runFor(seconds(0.3));
    EXPECT_EQ(sent(), k.skype);
    EXPECT_EQ(skypeActivations, k.activates ? Texts{"Skype"} : Texts{});
    EXPECT_EQ(notices, k.notice ? Texts{k.notice} : Texts{});
    EXPECT_NEAR(tonePlayed(), toneLevel(k.tone), 0.03);
  }

  // Every key but Hide makes the handset current.
  monitor().setCurrentPhone(nullptr);
  if (isFirstVersion()) press(0xC2);
  EXPECT_EQ(monitor().currentPhone(), nullptr);
  press(isFirstVersion() ? 0xB5 : 0x44);
  EXPECT_EQ(monitor().currentPhone(), phone());

  // Up and Down go to the contact list while the control center is the active application.
  workspace::Workspace::shared().setActive(true);
  clearHappenings();
  press(isFirstVersion() ? 0x1D : 0x21);
  press(isFirstVersion() ? 0x1E : 0x22);
  EXPECT_EQ(notices, (Texts{"UserListCursorUp", "UserListCursorDown"}));
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(skypeActivations.empty());
  workspace::Workspace::shared().setActive(false);

  // A key-tone volume of 0 silences the tones; the keys still act.
  auto entry = *KROPhone::getConfigurationOfPhone(KROPhoneCatKite1::kModelKey);
  entry["KeyToneVolume"] = 0.0;
  KROPhone::setConfigurationForPhone(entry, KROPhoneCatKite1::kModelKey);
  foundation::NotificationCenter::defaultCenter().post("Kite1KeyToneVolumeChanged");
  loop.runFor(seconds(0.3));
  tonePlayed();
  clearHappenings();
  press(isFirstVersion() ? 0xB5 : 0x44);
  loop.runFor(seconds(0.3));
  EXPECT_EQ(tonePlayed(), 0.0);
  EXPECT_EQ(sent(), Texts{"BTN_RELEASED 5"});
}

// Yes takes the first that applies: hold the call in progress, answer the ringing one, resume the
// held one, press Yes in the Skype window in front, or open the dialler.
TEST_P(Kite1Family, YesDoesTheFirstThatApplies) {
  plugAndStart(GetParam());
  const uint32_t yes = isFirstVersion() ? 0x20 : 0x52;
  auto yesSends = [&] {
    clearHappenings();
    press(yes);
    return sent();
  };
  skypeInFront = true;
  EXPECT_EQ(yesSends(), Texts{"BTN_RELEASED YES"});
  call("7", "OUTGOING_P2P", "ONHOLD");
  EXPECT_EQ(yesSends(), Texts{"SET CALL 7 STATUS INPROGRESS"});
  call("8", "INCOMING_P2P", "RINGING");
  EXPECT_EQ(yesSends(), Texts{"SET CALL 8 STATUS INPROGRESS"});
  call("8", "INCOMING_P2P", "INPROGRESS");
  EXPECT_EQ(yesSends(), Texts{"SET CALL 8 STATUS ONHOLD"});
}

// F1 to F3 do what their stored indexes say, read again when the settings pane says they changed.
TEST_P(Kite1Family, FunctionKeysFollowTheirStoredIndexes) {
  plugAndStart(GetParam());
  KROPhoneCatKite1& kite = *phone();
  const uint32_t f[3] = {isFirstVersion() ? 0xF1u : 0x51u, isFirstVersion() ? 0xF2u : 0x41u,
                         isFirstVersion() ? 0xF3u : 0x31u};
  EXPECT_EQ((std::vector<int32_t>{kite.functionIndexOfKey(1), kite.functionIndexOfKey(2), kite.functionIndexOfKey(3)}),
            (std::vector<int32_t>{0, 1, 2}));

  // The defaults: redial, hold or resume, next ring style.
  call("3", "OUTGOING_PSTN", "FINISHED", "+4930123");
  call("4", "INCOMING_P2P", "INPROGRESS", "bob");
  clearHappenings();
  press(f[0]);
  press(f[1]);
  EXPECT_EQ(sent(), (Texts{"CALL +4930123", "SET CALL 4 STATUS ONHOLD"}));
  EXPECT_EQ(kite.ringStyle(), 1);
  press(f[2]);
  EXPECT_EQ(kite.ringStyle(), 2);
  EXPECT_EQ(foundation::Value(*kite.getConfiguration())["CustomizedInfo"]["RingStyle"].integerValue(), 2);

  // Chosen in the settings: online status, chat, redial.
  auto entry = *KROPhone::getConfigurationOfPhone(KROPhoneCatKite1::kModelKey);
  foundation::Dictionary info = foundation::Value(entry)["CustomizedInfo"].dictionaryValue();
  info["CustomKey1FunctionIndex"] = 3;
  info["CustomKey2FunctionIndex"] = 4;
  info["CustomKey3FunctionIndex"] = 7;  // no such function
  entry["CustomizedInfo"] = info;
  KROPhone::setConfigurationForPhone(entry, KROPhoneCatKite1::kModelKey);
  foundation::NotificationCenter::defaultCenter().post("Kite1FunctionKeyChanged");
  clearHappenings();
  for (uint32_t code : f) press(code);
  EXPECT_EQ(sent(), Texts{"SET USERSTATUS ONLINE"});
  EXPECT_EQ(notices, Texts{"OpenChatWindow"});
  EXPECT_FALSE(kite.handleFunctionKey(7));

  // The ring style cycles through 0 to 10.
  for (int32_t style : {10, -1}) {
    kite.setRingStyle(style);
    EXPECT_TRUE(kite.handleFunctionKey(KROPhoneCatKite1::kNextRingStyle));
    EXPECT_EQ(kite.ringStyle(), 0);
  }
}

// An incoming call flashes the LED and rings; answered, the LED stays on and the ringer stops;
// ended, the LED blinks twice every 2.25 s again. The handset shows it as it happens.
TEST_P(Kite1Family, LEDAndRingerFollowTheCalls) {
  const auto tone = TestEnvironment::home() / "Kite1Tones" / "sample1.srt";
  { std::ofstream(tone, std::ios::binary) << "ring tone one"; }
  plugAndStart(GetParam());
  KROPhoneCatKite1& kite = *phone();
  auto ringing = [&] {
    return isFirstVersion() ? static_cast<handsets::Kite1v1Handset*>(handset)->isRinging()
                            : static_cast<handsets::Kite1v2Handset*>(handset)->isRinging();
  };
  // The LED's changes over `span` from now, in seconds from the first time it goes on then.
  auto blinking = [&](double span) {
    const auto from = foundation::Clock::now();
    loop.runFor(seconds(span));
    std::vector<std::pair<double, bool>> seen;
    std::optional<foundation::Clock::time_point> firstOn;
    for (const auto& change : ledChanges()) {
      if (change.time < from || (!firstOn && !change.on)) continue;
      if (!firstOn) firstOn = change.time;
      seen.emplace_back(foundation::toSeconds(change.time - *firstOn), change.on);
    }
    return seen;
  };
  using Steps = std::vector<std::pair<double, bool>>;

  loop.runFor(seconds(3));
  EXPECT_EQ(kite.ledFlashPattern(), KROPhoneCatKite1::kLEDIdle);
  const Steps idle = blinking(4.5);
  ASSERT_GE(idle.size(), 5u);
  EXPECT_EQ(Steps(idle.begin(), idle.begin() + 5),
            (Steps{{0.0, true}, {0.25, false}, {0.5, true}, {0.75, false}, {2.25, true}}));
  EXPECT_FALSE(ringing());

  call("12", "INCOMING_P2P", "RINGING");
  EXPECT_EQ(kite.ledFlashPattern(), KROPhoneCatKite1::kLEDIncomingCall);
  EXPECT_TRUE(kite.isRingOn());
  EXPECT_TRUE(ringing());
  loop.runFor(seconds(2.5));  // the idle cycle ends first
  const Steps flashing = blinking(1.5);
  ASSERT_GE(flashing.size(), 4u);
  EXPECT_EQ(Steps(flashing.begin(), flashing.begin() + 4), (Steps{{0.0, true}, {0.25, false}, {0.5, true}, {0.75, false}}));

  call("12", "INCOMING_P2P", "INPROGRESS");
  EXPECT_FALSE(ringing());
  EXPECT_FALSE(kite.isRingOn());
  loop.runFor(seconds(0.6));
  EXPECT_TRUE(blinking(3.0).empty());  // steady
  EXPECT_TRUE(ledOn());

  call("12", "INCOMING_P2P", "FINISHED");
  EXPECT_EQ(kite.ledFlashPattern(), KROPhoneCatKite1::kLEDIdle);
  loop.runFor(seconds(1.0));
  EXPECT_FALSE(blinking(2.25).empty());

  // A "PONG" with nothing going on stops a ringer that rings.
  EXPECT_TRUE(kite.ringOn());
  ASSERT_TRUE(ringing());
  skype->notify("PONG");
  loop.runFor(seconds(0.01));
  EXPECT_FALSE(ringing());
  std::filesystem::remove(tone);
}

// One volume key press is one step of 0.07 on the version's output channel, kept within 0 to 1.
TEST_P(Kite1Family, VolumeKeysStepWithinTheRange) {
  plugAndStart(GetParam());
  KROPhoneCatKite1& kite = *phone();
  const uint32_t channel = isFirstVersion() ? 1 : 0;
  const uint32_t up = isFirstVersion() ? 0x32 : 0x42, down = isFirstVersion() ? 0x33 : 0x12;
  const auto device = *handset->audioDevice();
  struct Step {
    float from;
    bool up;
    float to;
  };
  for (const Step& s : {Step{0.95f, true, 1.0f}, Step{0.05f, false, 0.0f}, Step{0.5f, true, 0.57f}}) {
    kite.setAudioOutVolume(s.from, true);
    press(s.up ? up : down);
    EXPECT_NEAR(*host->volume(device, false, channel), s.to, 1e-6);
    EXPECT_NEAR(foundation::Value(*kite.getConfiguration())["AudioOutVolume"].floatValue(), s.to, 1e-6);
  }
  EXPECT_FLOAT_EQ(*host->volume(device, false, channel == 1 ? 0 : 1), 1.0f);  // the other channel untouched
}
