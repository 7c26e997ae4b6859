// The two Kite-1 hardware versions: the first version's reports from plug-in on (firmware query,
// ringer, melodies, LED, keys), the second version on the chip (start from its two references,
// held keys, ring tones, sleep and wake), and unplugging while a handset starts.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/vd40800/Protocol.h"
#include "tests/controlcenter/core/Kite1Fixture.h"

using namespace kavro::test;
using foundation::seconds;
using kro::KROPhone;
using kro::KROPhoneCatKite1;
using kro::KROPhoneKite1v1;
using Bytes = std::vector<uint8_t>;

namespace {

class Kite1Versions : public Kite1Fixture {
 protected:
  handsets::Kite1v1Handset& first() { return *static_cast<handsets::Kite1v1Handset*>(handset); }
  handsets::Kite1v2Handset& second() { return *static_cast<handsets::Kite1v2Handset*>(handset); }
  KROPhoneKite1v1& firstPhone() { return *dynamic_cast<KROPhoneKite1v1*>(phone()); }

  // The first version's command reports (LED reports aside) since plug-in or the last
  // forgetCommands(): their command bytes, each with its time in seconds after the first of them.
  std::vector<std::pair<double, uint8_t>> commands() {
    std::vector<std::pair<double, uint8_t>> seen;
    std::optional<foundation::Clock::time_point> start;
    for (const auto& report : handset->hidDevices()[0]->outputReports()) {
      if (report.data.at(0) == KROPhoneKite1v1::kLEDReport) continue;
      if (!start) start = report.time;
      seen.emplace_back(foundation::toSeconds(report.time - *start), report.data.at(2));
    }
    return seen;
  }
  void forgetCommands() { handset->hidDevices()[0]->clearOutputReports(); }
  // An input report of the first version as the handset would send it.
  void input(uint8_t code, uint8_t counter) {
    handset->hidDevices()[0]->sendInputReport({0x00, code, counter, 0, 0, 0, 0});
    loop.runFor(seconds(0.01));
  }
};

using Commands = std::vector<std::pair<double, uint8_t>>;

// The family's entry as both versions write it when there is none.
const foundation::Dictionary kFamilyDefaults{
    {"AudioInVolume", 0.5},
    {"AudioOutVolume", 0.5},
    {"AudioInMute", false},
    {"AudioOutMute", false},
    {"KeyToneVolume", 0.5},
    {"CustomizedInfo", foundation::Dictionary{{"RingStyle", 1},
                                              {"CustomKey1FunctionIndex", 0},
                                              {"CustomKey2FunctionIndex", 1},
                                              {"CustomKey3FunctionIndex", 2}}}};

// The handsets' own threads (a Kite-1's LED pattern thread) running in this process. Other
// threads of the program (the settings writer, the call history load) come and go on their own.
int handsetThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      count += name == "LED pattern";
    }
    closedir(tasks);
  }
  return count;
}

}  // namespace

// From plug-in: the firmware asked twice (each byte awaited in 0.1 s slices), the ringer off, the
// stored ring style's melody 20 ms apart; the version text, the notices, the stored defaults.
TEST_F(Kite1Versions, FirstVersionStartsWithItsReportsInOrder) {
  plugAndStart("Kite-1v1");
  EXPECT_EQ(commands(), (Commands{{0.00, 0x90}, {0.10, 0x91}, {0.20, 0x90}, {0.30, 0x91}, {0.40, 0x9F},
                                  {0.40, 0x9F}, {0.40, 0x81}, {0.42, 0xE6}, {0.44, 0x82}, {0.46, 0xEA},
                                  {0.48, 0x83}, {0.50, 0x14}, {0.52, 0x84}, {0.54, 0x19}, {0.56, 0x85},
                                  {0.58, 0x14}}));
  for (const auto& report : handset->hidDevices()[0]->outputReports()) {
    EXPECT_EQ(report.data.size(), 7u);
    EXPECT_EQ(report.reportID, 0u);
  }
  EXPECT_TRUE(first().protocolErrors().empty()) << first().protocolErrors().front();
  EXPECT_EQ(first().melody(), (std::array<std::optional<uint8_t>, 5>{0xE6, 0xEA, 0x14, 0x19, 0x14}));

  KROPhoneKite1v1& kite = firstPhone();
  EXPECT_EQ(kite.firmwareVersion(), "1.6.3.7");
  EXPECT_EQ(monitor().currentPhone(), &kite);
  // The start's removal pass has nothing to wait for; its arrival pass ends once the handset has
  // settled and been opened.
  EXPECT_EQ(notices, (Texts{"DevicePullOut", "PhoneDeviceInfoChanged", "PhoneDeviceInfoChanged",
                            "Kite1RingStyleChanged", "ActivePhoneChanged", "DevicePlunIn"}));
  EXPECT_EQ(kite.relatedAudioDeviceIDs(), std::vector<uint32_t>{*handset->audioDevice()});
  EXPECT_EQ(*KROPhone::getConfigurationOfPhone("Kite-1 USB Phone"), kFamilyDefaults);
  // The output volume lives on channel 1.
  EXPECT_FLOAT_EQ(*host->volume(*handset->audioDevice(), false, 1), 0.5f);
}

// The version text is made of the bytes' decimal digits, the first four of them, never more than
// there are. A handset that does not answer costs a bounded wait and has no version.
TEST_F(Kite1Versions, FirmwareVersionTextAndASilentHandset) {
  struct Case {
    uint8_t high, low;
    const char* text;
  };
  for (const Case& c : {Case{16, 37, "1.6.3.7"}, Case{1, 5, "1.5"}, Case{0, 0, "0.0"}, Case{9, 120, "9.1.2.0"},
                        Case{255, 255, "2.5.5.2"}}) {
    EXPECT_EQ(KROPhoneKite1v1::firmwareVersionText(c.high, c.low), c.text);
  }

  handset = &plug("Kite-1v1", kLocation);
  first().setAnswersFirmwareQueries(false);
  start();
  const auto before = foundation::Clock::now();
  ASSERT_TRUE(loop.runUntil([this] { return phone() != nullptr; }, seconds(10)));
  const Commands asked = commands();
  ASSERT_GE(asked.size(), 3u);
  // Each query gives up after a second without its high byte; then the start goes on.
  EXPECT_EQ(Commands(asked.begin(), asked.begin() + 3), (Commands{{0.0, 0x90}, {1.0, 0x90}, {2.0, 0x9F}}));
  EXPECT_LE(foundation::Clock::now() - before, seconds(2.0 + 3));  // the settle time, then the start
  EXPECT_EQ(phone()->firmwareVersion(), std::nullopt);
  // A slow handset's answers come after all: within the second after the last query was given
  // up they are taken for the two answers owed and dropped, never keys (0x20 would be Yes, 0x2F
  // Mute), and no version is made of them.
  clearHappenings();
  EXPECT_EQ(firstPhone().lateFirmwareAnswers(), 2);
  first().pressKey(0x20);
  loop.runFor(seconds(0.01));
  first().pressKey(0x2F);
  loop.runFor(seconds(0.01));
  EXPECT_TRUE(sent().empty()) << sent().front();
  EXPECT_EQ(phone()->firmwareVersion(), std::nullopt);
  // Nothing is owed any more: a code is a key.
  first().pressKey(0xB5);
  loop.runFor(seconds(0.01));
  EXPECT_EQ(sent(), Texts{"BTN_RELEASED 5"});

  // An answer owed that does not come within that second is not waited for: a key then is a key.
  first().setAnswersFirmwareQueries(false);
  firstPhone().getFWInfo();
  EXPECT_EQ(firstPhone().lateFirmwareAnswers(), 1);
  loop.runFor(seconds(1.0));
  clearHappenings();
  first().pressKey(0xB5);
  loop.runFor(seconds(0.01));
  EXPECT_EQ(sent(), Texts{"BTN_RELEASED 5"});
  EXPECT_EQ(firstPhone().lateFirmwareAnswers(), 0);
}

TEST_F(Kite1Versions, FirstVersionInputReports) {
  plugAndStart("Kite-1v1");
  clearHappenings();
  // A repeat of the counter is dropped, whatever its code; an acknowledgement is no key; a report
  // too short for a code and a counter is ignored.
  input(0xB1, 0x40);
  input(0xB2, 0x40);
  input(0x5A, 0x41);
  handset->hidDevices()[0]->sendInputReport({0x00, 0xB3});
  loop.runFor(seconds(0.01));
  input(0xC4, 0x42);  // No, then Out
  input(0x99, 0x43);  // no such key
  EXPECT_EQ(sent(), (Texts{"BTN_RELEASED 1", "BTN_RELEASED NO", "BTN_RELEASED +"}));

  // A key pressed while a firmware byte is awaited is taken as that byte.
  first().setAnswersFirmwareQueries(false);
  auto press = foundation::Timer::scheduled(seconds(0.05), false, [this](foundation::Timer&) { first().pressKey(0xB5); });
  clearHappenings();
  firstPhone().getFWInfo();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(firstPhone().firmwareVersion(), "1.6.3.7");  // the low byte never came: unchanged
}

// Each ring style programs its melody; style 0 is silence: nothing programmed, no ringing.
TEST_F(Kite1Versions, FirstVersionRingStylesAndPreview) {
  plugAndStart("Kite-1v1");
  KROPhoneKite1v1& kite = firstPhone();
  notices.clear();
  forgetCommands();
  kite.setRingStyle(8);
  EXPECT_EQ(commands(), (Commands{{0.00, 0x9F}, {0.00, 0x81}, {0.02, 0xE6}, {0.04, 0x82}, {0.06, 0xEA},
                                      {0.08, 0x83}, {0.10, 0x05}, {0.12, 0x84}, {0.14, 0x28}, {0.16, 0x85},
                                      {0.18, 0x28}}));
  EXPECT_EQ(first().melody(), (std::array<std::optional<uint8_t>, 5>{0xE6, 0xEA, 0x05, 0x28, 0x28}));
  EXPECT_EQ(foundation::Value(*kite.getConfiguration())["CustomizedInfo"]["RingStyle"].integerValue(), 8);
  EXPECT_EQ(notices, Texts{"Kite1RingStyleChanged"});

  forgetCommands();
  kite.ringPreview();
  EXPECT_TRUE(first().isRinging());
  loop.runFor(seconds(0.79));
  EXPECT_TRUE(first().isRinging());
  loop.runFor(seconds(0.02));
  EXPECT_FALSE(first().isRinging());
  EXPECT_EQ(commands(), (Commands{{0.0, 0x9E}, {0.8, 0x9F}}));

  kite.setRingStyle(0);
  forgetCommands();
  EXPECT_FALSE(kite.ringOn());
  kite.ringPreview();
  loop.runFor(seconds(1));
  EXPECT_EQ(commands(), (Commands{{0.0, 0x9F}}));  // the preview's ringer off only
  EXPECT_FALSE(first().isRinging());
  EXPECT_TRUE(first().protocolErrors().empty());
}

// Two presses of the next-style key in quick succession: the second comes while the first
// style's melody is still going out. Programming never nests: the second style is programmed once
// the first is in, the previews ring after that, and handset, field and stored setting agree.
TEST_F(Kite1Versions, RingStyleRequestsWhileProgrammingWaitTheirTurn) {
  plugAndStart("Kite-1v1");
  KROPhoneKite1v1& kite = firstPhone();
  ASSERT_EQ(kite.ringStyle(), 1);
  notices.clear();
  forgetCommands();
  // The second press 50 ms after the first, in the middle of the first melody.
  auto second = foundation::Timer::scheduled(seconds(0.05), false, [this](foundation::Timer&) {
    handset->pressKey(0xF3);
  });
  handset->pressKey(0xF3);
  loop.runFor(seconds(2));

  EXPECT_TRUE(first().protocolErrors().empty()) << first().protocolErrors().front();
  EXPECT_EQ(kite.ringStyle(), 3);
  EXPECT_EQ(first().melody(), (std::array<std::optional<uint8_t>, 5>{0xEA, 0xEE, 0x0A, 0x19, 0x28}));
  EXPECT_EQ(foundation::Value(*kite.getConfiguration())["CustomizedInfo"]["RingStyle"].integerValue(), 3);
  EXPECT_EQ(notices, (Texts{"Kite1RingStyleChanged", "Kite1RingStyleChanged"}));
  // Two melodies one after the other, each after its ringer off; then the previews of both
  // presses (the second restarts the first: on, on, and off 0.8 s later).
  Bytes sentBytes;
  for (const auto& [at, byte] : commands()) sentBytes.push_back(byte);
  const Bytes melody2{0x9F, 0x81, 0xE8, 0x82, 0xF0, 0x83, 0x0A, 0x84, 0x19, 0x85, 0x28};
  const Bytes melody3{0x9F, 0x81, 0xEA, 0x82, 0xEE, 0x83, 0x0A, 0x84, 0x19, 0x85, 0x28};
  Bytes expected = melody2;
  expected.insert(expected.end(), melody3.begin(), melody3.end());
  expected.insert(expected.end(), {0x9E, 0x9E, 0x9F});
  EXPECT_EQ(sentBytes, expected);
  EXPECT_FALSE(first().isRinging());
}

// The second version: listed with its first reference and working once the second has come; at
// start-up its two HID services settle side by side (the maker's devices' 2 s) before the
// framework's references are taken up 0.5 s later. Its LED blinks on chip output 7 once
// there is a command object.
TEST_F(Kite1Versions, SecondVersionStartsFromItsTwoReferences) {
  const auto pluggedAt = foundation::Clock::now();
  plugAndStart("Kite-1v2");
  auto& kite = *dynamic_cast<kro::KROPhoneKite1v2*>(phone());
  EXPECT_TRUE(kite.hasCommandObject());
  EXPECT_TRUE(second().keysEnabled());
  EXPECT_EQ(second().keyboardMasks(), (std::pair<uint8_t, uint8_t>{5, 5}));
  EXPECT_EQ(monitor().currentPhone(), &kite);
  EXPECT_EQ(notices, (Texts{"DevicePullOut", "DevicePlunIn", "Kite1RingStyleChanged", "ActivePhoneChanged",
                            "DevicePlunIn"}));
  EXPECT_EQ(kite.firmwareVersion(), std::nullopt);
  EXPECT_EQ(*KROPhone::getConfigurationOfPhone("Kite-1 USB Phone"), kFamilyDefaults);
  EXPECT_EQ(kite.ringStyle(), 1);

  // The command interface: keys on and the matrix set up at once, then the LED as the thread
  // plays its pattern (a step the thread played before the command object was there is lost).
  loop.runFor(seconds(3));
  const auto reports = handset->hidDevices()[1]->outputReports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0].time - pluggedAt, seconds(2.0 + 0.5));
  EXPECT_EQ((Bytes{reports[0].data[0], reports[1].data[0]}), (Bytes{vd40800::kKeysStart, vd40800::kKeyboardInit}));
  EXPECT_EQ(reports[1].time, reports[0].time);
  std::vector<std::pair<double, bool>> led;
  for (size_t i = 2; i < reports.size(); ++i) {
    EXPECT_EQ((Bytes{reports[i].data[0], reports[i].data[1]}), (Bytes{vd40800::kGPIO, 7}));
    if (reports[i].time > reports[0].time)
      led.emplace_back(foundation::toSeconds(reports[i].time - reports[0].time), reports[i].data[2] != 0);
  }
  ASSERT_GE(led.size(), 5u);
  EXPECT_EQ(decltype(led)(led.begin(), led.begin() + 5),
            (decltype(led){{0.25, false}, {0.5, true}, {0.75, false}, {2.25, true}, {2.5, false}}));
}

TEST_F(Kite1Versions, SecondVersionHeldKeys) {
  plugAndStart("Kite-1v2");
  // Up: at once, after 0.8 s, then every 0.08 s until the next key event.
  clearHappenings();
  second().pressKey(0x21);
  loop.runFor(seconds(0.79));
  EXPECT_EQ(sent(), Texts{"BTN_RELEASED UP"});
  loop.runFor(seconds(0.02 + 3 * 0.08));
  EXPECT_EQ(sent().size(), 5u);
  second().releaseKey(0x21);
  loop.runFor(seconds(2));
  EXPECT_EQ(sent().size(), 5u);

  struct Held {
    uint32_t code;
    Texts sent;
  };
  for (const Held& h : {Held{0x25, {"BTN_RELEASED 0", "BTN_RELEASED NO", "BTN_RELEASED +"}},
                        Held{0x32, {"BTN_RELEASED NO", "HIDE"}}, Held{0x44, {"BTN_RELEASED 5"}}}) {
    clearHappenings();
    second().pressKey(h.code);
    loop.runFor(seconds(1));
    second().releaseKey(h.code);
    loop.runFor(seconds(1));
    EXPECT_EQ(sent(), h.sent) << std::hex << h.code;
  }
}

// The handset plays the tone file of its ring style; a style without a file, or none, rings
// nothing.
TEST_F(Kite1Versions, SecondVersionRingsTheToneFileOfItsStyle) {
  plugAndStart("Kite-1v2");
  KROPhoneCatKite1& kite = *phone();
  const auto tone = TestEnvironment::home() / "Kite1Tones" / "sample0.srt";
  const std::string toneBytes = "ring tone zero";
  { std::ofstream(tone, std::ios::binary) << toneBytes; }
  kite.setRingStyle(-1);
  EXPECT_FALSE(kite.ringOn());
  kite.setRingStyle(4);
  EXPECT_FALSE(kite.ringOn());
  EXPECT_FALSE(second().isRinging());

  kite.setRingStyle(0);
  kite.ringPreview();
  EXPECT_TRUE(second().isRinging());
  EXPECT_EQ(second().ringTone(), Bytes(toneBytes.begin(), toneBytes.end()));
  loop.runFor(seconds(0.99));
  EXPECT_TRUE(second().isRinging());
  loop.runFor(seconds(0.02));
  EXPECT_FALSE(second().isRinging());
  EXPECT_FALSE(kite.isRingOn());
}

TEST_F(Kite1Versions, SecondVersionSleepsAndWakes) {
  plugAndStart("Kite-1v2");
  sim::SimulatedRegistry::systemWillSleep();
  loop.runUntilIdle();
  EXPECT_FALSE(second().keysEnabled());
  sim::SimulatedRegistry::systemHasPoweredOn();
  loop.runUntilIdle();
  EXPECT_TRUE(second().keysEnabled());
  clearHappenings();
  press(0x53);
  EXPECT_EQ(skypeActivations, Texts{"Skype"});
}

// Unplugged while it starts: the first version while it waits for its firmware or programs its
// melody (the run loop runs meanwhile), the second before its second reference has come. Nothing
// stays: no handset, no LED thread, no timer.
TEST_F(Kite1Versions, UnpluggingDuringTheStartLeavesNothingBehind) {
  start();
  loop.runFor(seconds(5));  // the start-up's own one-shot timers are over
  const size_t timers = loop.timerCount();
  struct Case {
    const char* model;
    double unplugAfter;  // seconds after plug-in
  };
  for (const Case& c : {Case{"Kite-1v1", 2.05}, Case{"Kite-1v1", 2.25}, Case{"Kite-1v1", 2.45}, Case{"Kite-1v2", 0.5}}) {
    SCOPED_TRACE(std::string(c.model) + " unplugged after " + std::to_string(c.unplugAfter) + " s");
    notices.clear();
    auto& plugged = plug(c.model, kLocation);
    std::weak_ptr<kro::KROPhone> created;
    foundation::NotificationCenter::defaultCenter().addObserver(this, "ActivePhoneChanged", [&](const auto&) {
      if (monitor().currentPhone()) created = monitor().currentPhone()->weak_from_this();
    });
    auto unplug = foundation::Timer::scheduled(seconds(c.unplugAfter), false, [&](foundation::Timer&) { plugged.unplug(); });
    loop.runFor(seconds(6));
    foundation::NotificationCenter::defaultCenter().removeObserver(this, "ActivePhoneChanged");
    EXPECT_TRUE(monitor().connectedPhones().empty());
    EXPECT_EQ(monitor().currentPhone(), nullptr);
    EXPECT_TRUE(created.expired());
    EXPECT_EQ(handsetThreadCount(), 0);
    EXPECT_LE(loop.timerCount(), timers);  // none of the handset's (one of the program's may have ended)
    handsets.pop_back();
  }
}
