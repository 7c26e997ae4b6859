// The LUMA handset against its firmware model, from plug-in on the virtual clock: the start-up
// messages with their spacing, the firmware version, the recorder commands and the routing of its
// audio device; the messages' framing; keys with double clicks and held keys; volume keys; the
// call and recorder lights; and input the handset should never send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROPhoneLuma.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/coreaudio/AudioHardware.h"
#include "simulators/handsets/luma/LumaHandset.h"
#include "tests/controlcenter/core/HandsetFixture.h"

using namespace kavro::test;
using foundation::seconds;
using handsets::LumaHandset;
using kro::KROPhone;
using kro::KROPhoneLuma;
using Bytes = std::vector<uint8_t>;

namespace {

class LumaHandsetTest : public HandsetFixture {
 protected:
  static constexpr uint32_t kLocation = 0x14100000;
  using LED = LumaHandset::LEDState;

  void startAndPlug() {
    sim = &HandsetFixture::startAndPlug<KROPhoneLuma>(std::make_unique<LumaHandset>(kLocation));
  }
  KROPhoneLuma* phone() { return listedPhone<KROPhoneLuma>(kLocation); }

  // The messages the host sent since plug-in or the last forgetReports(): the time in seconds
  // after the first of them, the alternating bit, and the message's meaningful bytes.
  struct Sent {
    double at;
    uint8_t dtr;
    Bytes message;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> reports() const {
    std::vector<Sent> sent;
    std::optional<foundation::Clock::time_point> first;
    for (const auto& report : sim->hidDevices()[0]->outputReports()) {
      const Bytes& r = report.data;
      if (!first) first = report.time;
      Bytes message{r.at(2), r.at(7)};
      for (size_t i = 0; i < r.at(7) && 8 + i < r.size(); ++i) message.push_back(r[8 + i]);
      sent.push_back({foundation::toSeconds(report.time - *first), r[3], message});
    }
    return sent;
  }
  void forgetReports() { sim->hidDevices()[0]->clearOutputReports(); }
  std::vector<Bytes> messages() const {
    std::vector<Bytes> out;
    for (const auto& s : reports()) out.push_back(s.message);
    return out;
  }

  void press(uint32_t code) {
    sim->pressKey(code);
    loop.runFor(seconds(0.01));
  }
  void release(uint32_t code) {
    sim->releaseKey(code);
    loop.runFor(seconds(0.01));
  }
  void tap(uint32_t code) {
    press(code);
    release(code);
  }
  void recorderSays(const std::string& text) {
    controller->recorderController()->handleRecorderResponseMessage(text);
    loop.runFor(seconds(0.01));
  }
  float outputVolume(uint32_t channel) const { return *host->volume(*sim->audioDevice(), false, channel); }

  LumaHandset* sim = nullptr;
};

// The defaults as the handset leaves them: loading them stores each volume again, as the float
// the handset's volume is.
const foundation::Dictionary kDefaults{{"AudioInVolume", 0.5}, {"AudioOutVolume", double(0.6f)},  {"AudioInMute", false},
                                       {"AudioOutMute", false}, {"KeyToneVolume", 0.5}, {"CustomizedInfo", foundation::Dictionary{}}};

}  // namespace

// From plug-in: after the 2 s settle the switches and the feature are asked for 10 ms apart, the
// answers are taken while the run loop runs 0.3 s, both lights go dark, the recorder is asked for
// its state; the version text, the notices, the stored defaults and the routing follow.
TEST_F(LumaHandsetTest, StartsWithItsReportsInOrder) {
  startAndPlug();
  EXPECT_EQ(reports(), (std::vector<Sent>{{0.00, 0x50, {0x80, 0x03, 0xD3, 0x00, 0x00}},
                                          {0.01, 0x51, {0x81, 0x03, 0xD3, 0x00, 0x00}},
                                          {0.02, 0x50, {0x82, 0x02, 0xD0, 0x00}},
                                          {0.03, 0x51, {0x83, 0x03, 0xD3, 0x00, 0x01}},
                                          {0.33, 0x50, {0x84, 0x05, 0xD2, 0x03, 0x01, 0x00, 0x00}},
                                          {0.34, 0x51, {0x85, 0x05, 0xD2, 0x03, 0x00, 0x00, 0x00}}}));
  const auto first = sim->hidDevices()[0]->outputReports().front();
  EXPECT_EQ(first.time - hidPluggedAt, seconds(2));
  EXPECT_EQ(first.data, (Bytes{0xE0, 0x00, 0x80, 0x50, 0x00, 0x00, 0x00, 0x03, 0xD3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();

  KROPhoneLuma& luma = *phone();
  EXPECT_EQ(luma.firmwareVersion(), "1.2");
  EXPECT_TRUE(luma.recordable());
  EXPECT_EQ(monitor().currentPhone(), &luma);
  EXPECT_EQ(notices, (Texts{"PhoneDeviceInfoChanged", "ActivePhoneChanged", "DevicePlunIn"}));
  EXPECT_EQ(*KROPhone::getConfigurationOfPhone("KROPhoneLuma"), kDefaults);
  EXPECT_FLOAT_EQ(outputVolume(1), 0.6f);
  EXPECT_FLOAT_EQ(outputVolume(2), 0.6f);

  // Its device claimed by location, routed into the virtual devices and given to the recorder
  // (the recorder's state asked for first, before the handset was current).
  const std::string uid = "KAVROUSBAudio:LUMA USB Phone:14100000:1";
  EXPECT_EQ(luma.relatedAudioDeviceIDs(), std::vector<uint32_t>{*sim->audioDevice()});
  EXPECT_EQ(recorderCommands, (Texts{"GET STATUS", "GET AGC", "GET MODE", "SET AUDIO_IN ", "SET AUDIO_OUT ",
                                     "SET AUDIO_IN " + uid, "SET AUDIO_OUT " + uid}));
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), uid);
  EXPECT_EQ(controller->audioRouter()->speakerDestUid(), uid);
  EXPECT_EQ(sim->visibleState(), (Texts{"LED 0 off", "LED 1 off"}));
}

// The messages as they go out: feature queries by their number, the counter of eight, the bit
// that flips with every attempt, a failed attempt tried once more, a message that fails twice
// dropped with the counter kept; and the firmware asked for again while no version is known.
TEST_F(LumaHandsetTest, MessagesCarryTheirCounterAndAlternatingBit) {
  startAndPlug();
  KROPhoneLuma& luma = *phone();
  forgetReports();
  EXPECT_TRUE(luma.getFeature(3, 7));
  EXPECT_TRUE(luma.getFeature(17, 7));
  EXPECT_TRUE(luma.setLED(0, 6, 7));  // colour and speed cut to two bits
  EXPECT_TRUE(luma.setSwitch(1, 1));
  for (uint8_t id : {0, 1, 2, 3}) EXPECT_TRUE(luma.getLED(id & 1));
  EXPECT_EQ(messages(), (std::vector<Bytes>{{0x86, 0x03, 0xD0, 0x03, 0x07},
                                            {0x87, 0x02, 0xE0, 0x01},
                                            {0x80, 0x05, 0xD2, 0x03, 0x00, 0x02, 0x03},
                                            {0x81, 0x04, 0xD3, 0x01, 0x01, 0x01},
                                            {0x82, 0x03, 0xD2, 0x00, 0x00},
                                            {0x83, 0x03, 0xD2, 0x00, 0x01},
                                            {0x84, 0x03, 0xD2, 0x00, 0x00},
                                            {0x85, 0x03, 0xD2, 0x00, 0x01}}));
  const auto sent = sim->hidDevices()[0]->outputReports();
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].time - sent[i - 1].time, seconds(0.01));
  EXPECT_EQ(sim->switchPosition(1), 1);
  EXPECT_EQ(sim->led(0), (LED{2, 3}));

  // One failure: the same report again with the other bit. Two: nothing went, the counter stays.
  forgetReports();
  sim->hidDevices()[0]->failNextSends(iokit::kIOReturnNotReady);
  EXPECT_TRUE(luma.setLED(1, 1, 0));
  sim->hidDevices()[0]->failNextSends(iokit::kIOReturnNotReady, 2);
  EXPECT_FALSE(luma.setLED(1, 2, 0));
  EXPECT_TRUE(luma.setLED(1, 2, 1));
  EXPECT_EQ(reports(), (std::vector<Sent>{{0.0, 0x51, {0x86, 0x05, 0xD2, 0x03, 0x01, 0x01, 0x00}},
                                          {0.03, 0x50, {0x87, 0x05, 0xD2, 0x03, 0x01, 0x02, 0x01}}}));
  EXPECT_EQ(sim->led(1), (LED{2, 1}));
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

TEST_F(LumaHandsetTest, FirmwareVersionTextAndALateAnswer) {
  for (const auto& [byte, text] : std::vector<std::pair<uint8_t, std::string>>{
           {0x12, "1.2"}, {0x21, "2.1"}, {0x00, "0.0"}, {0xAF, "A.F"}, {0x0B, "0.B"}}) {
    EXPECT_EQ(KROPhoneLuma::firmwareVersionText(byte), text);
  }
  // A handset whose feature answer has not come yet is asked again when its version is wanted.
  sim = nullptr;
  startRecordingCommands();
  handsets.push_back(std::make_unique<LumaHandset>(kLocation));
  sim = static_cast<LumaHandset*>(handsets.back().get());
  hotPlug(*sim);
  sim->hidDevices()[0]->failNextSends(iokit::kIOReturnNotReady, 6);  // the first three messages
  ASSERT_TRUE(loop.runUntil([this] { return phone() != nullptr; }, seconds(10)));
  KROPhoneLuma& luma = *phone();
  notices.clear();
  sim->setFirmware(0x01, 0x21);
  EXPECT_EQ(luma.firmwareVersion(), std::nullopt);
  loop.runFor(seconds(0.01));
  EXPECT_EQ(luma.firmwareVersion(), "2.1");
  EXPECT_EQ(notices, Texts{"PhoneDeviceInfoChanged"});
}

// Each key by its name, in the state it acts on.
TEST_F(LumaHandsetTest, KeysActByName) {
  startAndPlug();
  struct Case {
    const char* what;
    uint8_t key;
    bool front;
    const char* call;      // "TYPE STATUS" of the one call Skype reports, or nullptr
    const char* recorder;  // the recorder's status, or nullptr for idle
    Texts skype, recorderCommands, activations;
  };
  const Case cases[] = {
      {"Skype, window behind", LumaHandset::kSkypeKey, false, nullptr, nullptr, {}, {}, {"Skype"}},
      {"Skype, window in front", LumaHandset::kSkypeKey, true, nullptr, nullptr, {"BTN_RELEASED SKYPE"}, {}, {"Skype"}},
      {"green, a call in progress", LumaHandset::kGreenKey, true, "INCOMING_P2P INPROGRESS", nullptr,
       {"SET CALL %d STATUS ONHOLD"}, {}, {}},
      {"green, a call ringing", LumaHandset::kGreenKey, true, "INCOMING_P2P RINGING", nullptr,
       {"SET CALL %d STATUS INPROGRESS"}, {}, {}},
      {"green, an outgoing call ringing", LumaHandset::kGreenKey, false, "OUTGOING_P2P RINGING", nullptr, {}, {}, {}},
      {"green, a call on hold", LumaHandset::kGreenKey, false, "INCOMING_P2P LOCALHOLD", nullptr,
       {"SET CALL %d STATUS INPROGRESS"}, {}, {}},
      {"green, no call, window in front", LumaHandset::kGreenKey, true, nullptr, nullptr, {"BTN_RELEASED YES"}, {}, {}},
      {"green, no call, window behind", LumaHandset::kGreenKey, false, nullptr, nullptr, {}, {}, {}},
      {"red, window in front", LumaHandset::kRedKey, true, "INCOMING_P2P INPROGRESS", nullptr, {"BTN_RELEASED NO"}, {}, {}},
      {"red, window behind", LumaHandset::kRedKey, false, "INCOMING_P2P INPROGRESS", nullptr,
       {"SET CALL %d STATUS FINISHED"}, {}, {}},
      {"mute", LumaHandset::kMuteKey, false, nullptr, nullptr, {"SET MUTE ON"}, {}, {}},
      {"record, idle", LumaHandset::kRecordKey, false, nullptr, nullptr, {},
       {"SET STATUS STOP", "FOCUS", "SET STATUS RECORD"}, {}},
      {"record, recording", LumaHandset::kRecordKey, false, nullptr, "RECORDING", {}, {"SET STATUS PAUSE"}, {}},
      {"record, paused", LumaHandset::kRecordKey, false, nullptr, "RECORDING_PAUSE", {}, {"SET STATUS RESUME"}, {}},
      {"stop, playing", LumaHandset::kStopKey, false, nullptr, "PLAYING", {}, {"SET STATUS STOP"}, {}},
      {"stop, recording", LumaHandset::kStopKey, false, nullptr, "RECORDING", {}, {"SET STATUS STOP"}, {}},
      {"stop, idle", LumaHandset::kStopKey, false, nullptr, nullptr, {}, {}, {}},
      {"a digit", LumaHandset::kDigit1, true, nullptr, nullptr, {}, {}, {}},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    skypeInFront = c.front;
    if (c.call) {
      const std::string call = c.call;
      this->call(std::to_string(id), call.substr(0, call.find(' ')), call.substr(call.find(' ') + 1));
    }
    recorderSays(std::string("STATUS ") + (c.recorder ? c.recorder : "IDLE"));
    loop.runFor(seconds(1));  // not a double click of the key before
    clearHappenings();
    tap(c.key);
    Texts skypeTexts;
    for (std::string text : c.skype) {
      if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(id));
      skypeTexts.push_back(text);
    }
    EXPECT_EQ(sent(), skypeTexts);
    EXPECT_EQ(recorderCommands, c.recorderCommands);
    EXPECT_EQ(skypeActivations, c.activations);
    if (c.call) call(std::to_string(id), "INCOMING_P2P", "FINISHED");
  }
}

// A second press of a key within 0.25 s is a double click and does nothing; a held key acts
// again after 0.8 s and every 0.1 s until the next keypad message; a key makes its handset
// current, pressed or let go.
TEST_F(LumaHandsetTest, DoubleClicksAndHeldKeys) {
  startAndPlug();
  skypeInFront = true;
  for (const auto& [gap, acts] : std::vector<std::pair<double, size_t>>{{0.2, 1}, {0.3, 2}}) {
    loop.runFor(seconds(1));
    clearHappenings();
    tap(LumaHandset::kGreenKey);
    loop.runFor(seconds(gap - 0.02));
    tap(LumaHandset::kGreenKey);
    EXPECT_EQ(sent(), Texts(acts, "BTN_RELEASED YES")) << gap;
  }

  // Red held for 1.05 s: No at once, Skype's window hidden at 0.8, 0.9 and 1.0 s.
  loop.runFor(seconds(1));
  clearHappenings();
  const auto pressed = foundation::Clock::now();
  sim->pressKey(LumaHandset::kRedKey);
  loop.runFor(seconds(1.05));
  sim->releaseKey(LumaHandset::kRedKey);
  loop.runFor(seconds(1));
  std::vector<std::pair<double, std::string>> texts;
  for (const auto& command : skype->commands())
    if (command.text.rfind("GET ", 0) != 0)
      texts.emplace_back(std::round(foundation::toSeconds(command.at - pressed) * 100) / 100, command.text);
  EXPECT_EQ(texts, (std::vector<std::pair<double, std::string>>{{0.0, "BTN_RELEASED NO"}, {0.8, "HIDE"}, {0.9, "HIDE"}, {1.0, "HIDE"}}));

  // Any keypad message ends the repeats, another key's too; a held key other than red repeats
  // nothing.
  clearHappenings();
  sim->pressKey(LumaHandset::kRedKey);
  loop.runFor(seconds(0.85));
  press(LumaHandset::kDigit1);
  loop.runFor(seconds(2));
  EXPECT_EQ(sent(), (Texts{"BTN_RELEASED NO", "HIDE"}));

  // Pressing or letting go of a named key makes the handset current.
  auto other = std::make_unique<LumaHandset>(0x14200000);
  hotPlug(*other);
  ASSERT_TRUE(loop.runUntil([&] { return monitor().currentPhone() && monitor().currentPhone() != phone(); }, seconds(10)));
  release(LumaHandset::kDigit1);
  EXPECT_EQ(monitor().currentPhone(), phone());
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// The volume keys step the handset's output by 0.07 in every report that carries their bit,
// unless the system's output is the handset itself; the lights follow Skype's calls and the
// recorder.
TEST_F(LumaHandsetTest, VolumeKeysAndLights) {
  startAndPlug();
  // The step starts from channel 2 and goes to channels 1 and 2.
  host->setProperty(*sim->audioDevice(), {coreaudio::kAudioDevicePropertyVolumeScalar, coreaudio::kAudioObjectPropertyScopeOutput, 1},
                    coreaudio::PropertyValue(0.9f));
  press(LumaHandset::kVolumeUpKey);
  EXPECT_FLOAT_EQ(outputVolume(1), 0.67f);
  EXPECT_FLOAT_EQ(outputVolume(2), 0.67f);
  tap(LumaHandset::kDigit1);  // still held: its bit comes with the key's messages as well
  EXPECT_FLOAT_EQ(outputVolume(1), 0.81f);
  release(LumaHandset::kVolumeUpKey);
  for (int i = 0; i < 12; ++i) tap(LumaHandset::kVolumeDownKey);
  EXPECT_FLOAT_EQ(outputVolume(2), 0.0f);
  EXPECT_FLOAT_EQ(float(foundation::Value(*phone()->getConfiguration())["AudioOutVolume"].doubleValue()), 0.0f);
  host->setDefaultDevice(coreaudio::kAudioHardwarePropertyDefaultOutputDevice, *sim->audioDevice());
  loop.runFor(seconds(0.1));
  tap(LumaHandset::kVolumeUpKey);
  EXPECT_FLOAT_EQ(outputVolume(2), 0.0f);

  struct Light {
    const char* what;
    std::vector<std::pair<std::string, std::string>> calls;  // "id TYPE", status
    bool muted;
    LED led0;
  };
  const Light lights[] = {
      {"incoming ringing", {{"1 INCOMING_P2P", "RINGING"}}, false, {2, 3}},
      {"incoming before outgoing", {{"2 OUTGOING_P2P", "RINGING"}}, false, {2, 3}},
      {"outgoing ringing", {{"1 INCOMING_P2P", "FINISHED"}}, false, {2, 1}},
      {"in progress, muted", {{"2 OUTGOING_P2P", "INPROGRESS"}}, true, {1, 1}},
      {"in progress", {{"2 OUTGOING_P2P", "INPROGRESS"}}, false, {2, 0}},
      {"on hold", {{"2 OUTGOING_P2P", "LOCALHOLD"}}, false, {2, 0}},
      {"none", {{"2 OUTGOING_P2P", "FINISHED"}}, false, {0, 0}},
  };
  for (const Light& l : lights) {
    SCOPED_TRACE(l.what);
    skype->notify(l.muted ? "MUTE ON" : "MUTE OFF");
    for (const auto& [idType, status] : l.calls)
      call(idType.substr(0, idType.find(' ')), idType.substr(idType.find(' ') + 1), status);
    EXPECT_EQ(sim->led(0), l.led0);
  }
  // "PONG" sets the light too; "CALL " anywhere but at the start does not.
  call("3", "INCOMING_P2P", "RINGING");
  EXPECT_EQ(sim->led(0), (LED{2, 3}));
  controller->skypeController()->callMonitor()->handleCallMessages("CALL 3 STATUS FINISHED");
  skype->notify("CHATMESSAGE 5 BODY CALL 3");
  loop.runFor(seconds(0.01));
  EXPECT_EQ(sim->led(0), (LED{2, 3}));
  skype->notify("PONG");
  loop.runFor(seconds(0.01));
  EXPECT_EQ(sim->led(0), (LED{0, 0}));

  for (const auto& [status, led] : std::vector<std::pair<std::string, LED>>{
           {"RECORDING", {1, 0}}, {"RECORDING_PAUSE", {1, 1}}, {"PLAYING", {0, 0}}, {"RECORDING", {1, 0}}, {"IDLE", {0, 0}}}) {
    recorderSays("STATUS " + status);
    EXPECT_EQ(sim->led(1), led) << status;
  }
  EXPECT_EQ(sim->visibleState(), (Texts{"LED 0 off", "LED 1 off"}));
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// Reports the handset should not send: each changes nothing (no command, no light, no volume,
// no version, no current handset) and crashes nothing; a real key works afterwards.
TEST_F(LumaHandsetTest, MalformedAndUnexpectedInputChangesNothing) {
  startAndPlug();
  auto other = std::make_unique<LumaHandset>(0x14200000);
  hotPlug(*other);
  ASSERT_TRUE(loop.runUntil([&] { return monitor().currentPhone() && monitor().currentPhone() != phone(); }, seconds(10)));
  skypeInFront = true;
  loop.runFor(seconds(1));
  clearHappenings();
  forgetReports();

  // An input report: [0] volume bits, [1] counter byte, [2] length, [7..] type and payload.
  auto report = [](uint8_t volume, uint8_t counter, Bytes message) {
    Bytes r(16, 0);
    r[0] = volume;
    r[1] = counter;
    r[2] = message.empty() ? 0 : message[0];
    for (size_t i = 1; i < message.size() && 6 + i < 16; ++i) r[6 + i] = message[i];
    return r;
  };
  const Bytes greenKey{0x03, 0xD1, 0x00, 0x01};
  const Bytes volumeAndKey = report(0x01, 0x10, greenKey);
  struct Case {
    const char* what;
    Bytes report;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a volume bit alone", {0x01}},
      {"a key cut short", Bytes(volumeAndKey.begin(), volumeAndKey.begin() + 14)},
      {"the last message again", report(0, 0x83, greenKey)},
      {"an unknown type", report(0, 0x11, {0x03, 0xD7, 0x00, 0x01})},
      {"a keypad message without its key", report(0, 0x12, {0x01, 0xD1, 0x00, 0x01})},
      {"a length of 255", report(0, 0x13, {0xFF, 0xD1, 0x00, 0x7F})},
      {"another feature", report(0, 0x14, {0x04, 0xD0, 0x01, 0x02, 0x99})},
      {"a feature without its bytes", report(0, 0x15, {0x02, 0xD0, 0x00, 0x02, 0x99})},
      {"scan code 0", report(0, 0x16, {0x03, 0xD1, 0x00, 0x00})},
      {"scan code 32", report(0, 0x17, {0x03, 0xD1, 0x00, 0x20})},
      {"scan code 127 let go", report(0, 0x18, {0x03, 0xD1, 0x00, 0xFF})},
      {"an LED answer", report(0, 0x19, {0x05, 0xD2, 0x00, 0x00, 0x02, 0x03})},
      {"a switch answer", report(0, 0x1A, {0x04, 0xD3, 0x00, 0x00, 0x01})},
      {"a toner answer", report(0, 0x1B, {0x04, 0xD4, 0x00, 0x00, 0x00})},
      {"all ones but the volume bits", Bytes(16, 0xFC)},
  };
  const float volume = outputVolume(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim->hidDevices()[0]->sendInputReport(c.report);
    loop.runFor(seconds(1));  // a held key would have repeated by now
    EXPECT_TRUE(sent().empty()) << sent().front();
    EXPECT_TRUE(recorderCommands.empty());
    EXPECT_NE(monitor().currentPhone(), phone());
    EXPECT_EQ(phone()->firmwareVersion(), "1.2");
    EXPECT_FLOAT_EQ(outputVolume(2), volume);
    EXPECT_TRUE(sim->hidDevices()[0]->outputReports().empty());
  }
  press(LumaHandset::kGreenKey);
  EXPECT_EQ(sent(), (Texts{"PING", "BTN_RELEASED YES"}));  // current first, with Skype pinged
  EXPECT_EQ(monitor().currentPhone(), phone());
}

// The link starts with the answer to the first switch query: any other message that comes
// first is passed over, and so is that message again; the next one is taken.
TEST_F(LumaHandsetTest, TheFirstMessageIsTakenOnlyWhenItIsTheSwitchAnswer) {
  start();
  skypeInFront = true;
  loop.runFor(seconds(1));
  clearHappenings();
  auto feed = [](KROPhoneLuma& luma, uint8_t counter, Bytes message) {
    kro::tagREPORTREADER reader;
    reader.buffer.assign(16, 0);
    reader.buffer[1] = counter;
    reader.buffer[2] = message[0];
    std::copy(message.begin() + 1, message.end(), reader.buffer.begin() + 7);
    reader.reportSize = 16;
    luma.processHIDReport(reader);
  };
  const Bytes greenKey{0x03, 0xD1, 0x00, 0x01}, feature{0x04, 0xD0, 0x00, 0x01, 0x12};
  for (const Bytes& first : {greenKey, feature}) {
    KROPhoneLuma luma;
    feed(luma, 0x85, first);
    feed(luma, 0x85, first);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(luma.firmwareVersion(), std::nullopt);
    feed(luma, 0x86, first);
    EXPECT_EQ(sent().size() + luma.firmwareVersion().has_value(), 1u);
    clearHappenings();
  }
}

// Unplugged while its start runs the run loop for the answers, or while a key is held: the
// handset goes, and nothing of it acts afterwards.
TEST_F(LumaHandsetTest, UnpluggedWhileStartingOrWhileAKeyIsHeld) {
  startRecordingCommands();
  handsets.push_back(std::make_unique<LumaHandset>(kLocation));
  sim = static_cast<LumaHandset*>(handsets.back().get());
  hotPlug(*sim);
  auto unplug = foundation::Timer::scheduled(seconds(2.1), false, [this](foundation::Timer&) { sim->unplug(); });
  loop.runFor(seconds(5));
  EXPECT_EQ(phone(), nullptr);
  EXPECT_TRUE(monitor().connectedPhones().empty());
  EXPECT_EQ(monitor().currentPhone(), nullptr);

  hotPlug(*sim);
  ASSERT_TRUE(loop.runUntil([this] { return phone() != nullptr; }, seconds(10)));
  std::weak_ptr<KROPhone> held = phone()->shared_from_this();
  loop.runFor(seconds(1));
  clearHappenings();
  sim->pressKey(LumaHandset::kRedKey);
  loop.runFor(seconds(0.5));
  sim->unplug();
  loop.runFor(seconds(2));
  EXPECT_TRUE(held.expired());
  for (const auto& text : sent()) EXPECT_NE(text, "HIDE");
}
