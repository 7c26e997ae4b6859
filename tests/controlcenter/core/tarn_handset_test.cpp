// The Tarn handset against its firmware model, from plug-in on the virtual clock: the start
// codes and the firmware exchange with its acknowledgements, the handset's codes and what they do
// in Skype, the hook, ringer and mute light following Skype's calls, and input the handset should
// never send.
#include <gtest/gtest.h>

#include <algorithm>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROPhoneTarn.h"
#include "platform/coreaudio/AudioHardware.h"
#include "simulators/handsets/tarn/TarnHandset.h"
#include "tests/controlcenter/core/HandsetFixture.h"

using namespace kavro::test;
using foundation::seconds;
using handsets::TarnHandset;
using kro::KROPhone;
using kro::KROPhoneTarn;
using Bytes = std::vector<uint8_t>;

namespace {

class TarnHandsetTest : public HandsetFixture {
 protected:
  static constexpr uint32_t kLocation = 0x14100000;

  void startAndPlug() { sim = &HandsetFixture::startAndPlug<KROPhoneTarn>(std::make_unique<TarnHandset>(kLocation)); }
  KROPhoneTarn* phone() { return listedPhone<KROPhoneTarn>(kLocation); }

  // The codes the host sent since plug-in or the last forgetCodes(), acknowledgements included
  // or not.
  Bytes codes(bool withAcknowledgements = true) const {
    Bytes out;
    for (const auto& report : sim->hidDevices()[0]->outputReports()) {
      const uint8_t code = report.data.at(2);
      if (withAcknowledgements || code < KROPhoneTarn::kAcknowledge || code > KROPhoneTarn::kAcknowledge + 3)
        out.push_back(code);
    }
    return out;
  }
  void forgetCodes() { sim->hidDevices()[0]->clearOutputReports(); }
  void press(uint8_t code) {
    sim->pressKey(code);
    loop.runFor(seconds(0.01));
  }
  void skypeSays(const std::string& text) {
    skype->notify(text);
    loop.runFor(seconds(0.01));
  }

  TarnHandset* sim = nullptr;
};

}  // namespace

// From plug-in: after the 2 s settle, ringer off, on hook and the firmware query at once; the
// handset's five messages each acknowledged twice, the last one with the exchange's end instead;
// the version text and its notice, the stored defaults and the routing.
TEST_F(TarnHandsetTest, StartsWithItsCodesAndReadsItsFirmware) {
  startAndPlug();
  EXPECT_EQ(codes(), (Bytes{0x9F, 0x20, 0x09, 0x50, 0x50, 0x51, 0x51, 0x52, 0x52, 0x53, 0x53, 0x50, 0x06}));
  const auto reports = sim->hidDevices()[0]->outputReports();
  for (const auto& report : reports) {
    EXPECT_EQ(report.data, (Bytes{0x00, 0x00, report.data[2], 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(report.time - hidPluggedAt, seconds(2));
  }
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
  EXPECT_EQ(sim->firmwareExchanges(), 1);
  EXPECT_EQ(sim->visibleState(), (Texts{"line closed", "mute light off"}));

  KROPhoneTarn& tarn = *phone();
  EXPECT_EQ(tarn.firmwareVersion(), "1.0.1a.3");
  EXPECT_FALSE(tarn.recordable());
  EXPECT_EQ(notices, (Texts{"ActivePhoneChanged", "DevicePlunIn", "PhoneDeviceInfoChanged"}));
  EXPECT_EQ(*KROPhone::getConfigurationOfPhone("KROPhoneTarn"),
            (foundation::Dictionary{{"AudioInVolume", 0.5}, {"AudioOutVolume", 1.0}, {"AudioInMute", false},
                                    {"AudioOutMute", false}, {"KeyToneVolume", 0.5}, {"CustomizedInfo", foundation::Dictionary{}}}));
  // The output volume: read from channel 1, written to channels 1 and 2.
  const auto id = *sim->audioDevice();
  host->setProperty(id, {coreaudio::kAudioDevicePropertyVolumeScalar, coreaudio::kAudioObjectPropertyScopeOutput, 1},
                    coreaudio::PropertyValue(0.4f));
  EXPECT_FLOAT_EQ(tarn.getAudioOutVolume(), 0.4f);
  tarn.setAudioOutVolume(0.25f, true);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 1), 0.25f);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 2), 0.25f);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 0), 1.0f);

  // Its device claimed by location, routed into the virtual devices and given to the recorder.
  const std::string uid = "KAVROUSBAudio:Tarn USB Phone:14100000:1";
  EXPECT_EQ(tarn.relatedAudioDeviceIDs(), std::vector<uint32_t>{*sim->audioDevice()});
  EXPECT_EQ(recorderCommands, (Texts{"SET AUDIO_IN " + uid, "SET AUDIO_OUT " + uid}));
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), uid);
  EXPECT_EQ(controller->audioRouter()->speakerDestUid(), uid);
}

// The version text is the four bytes in lower-case hexadecimal. The bytes are data: one equal to
// a handset code does not act as that code. An exchange cut short waits; the next 09 starts
// it again from its first byte.
TEST_F(TarnHandsetTest, FirmwareBytesAreNeverKeys) {
  EXPECT_EQ(KROPhoneTarn::firmwareVersionText({1, 0, 0x1A, 3}), "1.0.1a.3");
  EXPECT_EQ(KROPhoneTarn::firmwareVersionText({0, 0xFF, 0x10, 0}), "0.ff.10.0");

  startAndPlug();
  KROPhoneTarn& tarn = *phone();
  auto other = std::make_unique<TarnHandset>(0x14200000);
  hotPlug(*other);
  ASSERT_TRUE(loop.runUntil([&] { return monitor().currentPhone() && monitor().currentPhone() != &tarn; }, seconds(10)));
  loop.runFor(seconds(0.1));  // the other one's firmware exchange
  clearHappenings();
  forgetCodes();
  sim->setFirmware({0x31, 0x1F, 0xBF, 0x2F});
  EXPECT_TRUE(tarn.sendMCUReport(KROPhoneTarn::kFirmwareQuery));
  loop.runFor(seconds(0.1));
  EXPECT_EQ(tarn.firmwareVersion(), "31.1f.bf.2f");
  EXPECT_EQ(notices, Texts{"PhoneDeviceInfoChanged"});
  EXPECT_TRUE(sent().empty()) << sent().front();
  EXPECT_TRUE(skypeActivations.empty());
  EXPECT_EQ(codes(false), (Bytes{0x09, 0x06}));  // no hook code for the 1F
  EXPECT_NE(monitor().currentPhone(), &tarn);

  // Cut short after two bytes: the next query starts from the first byte again.
  auto& hid = *sim->hidDevices()[0];
  auto input = [&](uint8_t code, uint8_t sequence) {
    hid.sendInputReport({0x00, code, sequence, 0x00, 0x00, 0x00, 0x00});
    loop.runFor(seconds(0.01));
  };
  input(0x09, 0x40);
  input(0x05, 0x41);
  input(0x06, 0x42);
  input(0x09, 0x43);
  uint8_t sequence = 0x44;
  for (uint8_t byte : {0x02, 0x00, 0x00, 0x07}) input(byte, sequence++);
  EXPECT_EQ(tarn.firmwareVersion(), "2.0.0.7");
  EXPECT_TRUE(sent().empty()) << sent().front();
}

// A firmware exchange that stops after its first byte is over once a second passes without the
// next: the handset's codes after that act again (picking up reaches Skype and opens the line),
// and the bytes it did send make no version.
TEST_F(TarnHandsetTest, AFirmwareExchangeThatStopsShortEndsAfterASecond) {
  startAndPlug();
  KROPhoneTarn& tarn = *phone();
  auto& hid = *sim->hidDevices()[0];
  uint8_t sequence = 0x40;
  auto input = [&](uint8_t code) {
    hid.sendInputReport({0x00, code, sequence++, 0x00, 0x00, 0x00, 0x00});
    loop.runFor(seconds(0.01));
  };
  struct Case {
    const char* what;
    double pause;  // after the first byte
    bool picksUp;
  };
  for (const Case& c : {Case{"the next byte within the second belongs to the exchange", 0.9, false},
                        Case{"a second without it ends the exchange", 1.1, true}}) {
    SCOPED_TRACE(c.what);
    clearHappenings();
    forgetCodes();
    input(KROPhoneTarn::kFirmwareFollows);
    input(0x05);
    loop.runFor(seconds(c.pause));
    input(KROPhoneTarn::kHandsetHookOff);
    const Texts texts = sent();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "BTN_RELEASED YES"), c.picksUp ? 1 : 0);
    EXPECT_EQ(codes(false), c.picksUp ? Bytes{0x1F} : Bytes{});
    loop.runFor(seconds(1.1));  // the first case's exchange breaks off here
  }
  EXPECT_EQ(tarn.firmwareVersion(), "1.0.1a.3");
}

// The acknowledgements count 50 to 53 and round again, one for each new message whatever it is;
// the same message again is neither acknowledged nor acted on.
TEST_F(TarnHandsetTest, EachNewMessageIsAcknowledgedOnce) {
  startAndPlug();
  clearHappenings();
  forgetCodes();
  for (uint8_t code : {0xBF, 0xBF, 0xBF, 0xBF, 0xBF}) press(code);
  EXPECT_EQ(codes(), (Bytes{0x51, 0x52, 0x53, 0x50, 0x51}));  // the firmware exchange took five
  EXPECT_EQ(skypeActivations.size(), 5u);
  forgetCodes();
  sim->hidDevices()[0]->sendInputReport({0x00, 0xBF, 0x09, 0x00, 0x00, 0x00, 0x00});  // sequence of the last
  loop.runFor(seconds(0.01));
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(skypeActivations.size(), 5u);
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// Each code of the handset: what goes to Skype, what the handset is told, and that it becomes
// the current handset (the hook keys and the mute keys act in the state given).
TEST_F(TarnHandsetTest, HandsetCodesAndWhatTheyDo) {
  startAndPlug();
  KROPhoneTarn& tarn = *phone();
  auto other = std::make_unique<TarnHandset>(0x14200000);
  hotPlug(*other);
  ASSERT_TRUE(loop.runUntil([&] { return listedPhone<KROPhoneTarn>(0x14200000) != nullptr; }, seconds(5)));
  struct Case {
    const char* what;
    std::vector<uint8_t> before;  // handset codes first, in a state of their own
    bool skypeMuted;
    uint8_t code;
    Texts skype;
    Bytes told;  // without acknowledgements
    size_t activations;
  };
  const Case cases[] = {
      {"picked up", {}, false, TarnHandset::kHookOff, {"BTN_RELEASED YES"}, {0x1F}, 0},
      {"mute on, off hook", {TarnHandset::kHookOff}, false, TarnHandset::kMuteOn, {"SET MUTE ON"}, {}, 0},
      {"mute on, off hook, Skype muted", {TarnHandset::kHookOff}, true, TarnHandset::kMuteOn, {}, {}, 0},
      {"mute off, off hook, Skype muted", {TarnHandset::kHookOff}, true, TarnHandset::kMuteOff, {"SET MUTE OFF"}, {}, 0},
      {"mute on, on hook", {TarnHandset::kHookOn}, false, TarnHandset::kMuteOn, {}, {}, 0},
      {"put down", {TarnHandset::kHookOff}, false, TarnHandset::kHookOn, {"BTN_RELEASED NO"}, {0x20}, 0},
      {"call key, no call", {}, false, TarnHandset::kCallKey, {"BTN_RELEASED YES"}, {}, 0},
      {"Skype key", {}, false, TarnHandset::kSkypeKey, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t code : c.before) press(code);
    skypeSays(c.skypeMuted ? "MUTE ON" : "MUTE OFF");
    monitor().setCurrentPhone(listedPhone<KROPhoneTarn>(0x14200000)->shared_from_this());
    loop.runFor(seconds(0.1));
    clearHappenings();
    forgetCodes();
    press(c.code);
    Texts skypeTexts = c.skype;
    skypeTexts.push_back("PING");  // the handset became current
    EXPECT_EQ(sent(), skypeTexts);
    EXPECT_EQ(codes(false), c.told);
    EXPECT_EQ(skypeActivations.size(), c.activations);
    EXPECT_EQ(monitor().currentPhone(), &tarn);
  }
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// Skype's call texts bring the handset in step: it rings once for a call that rings, picks up
// when a call is in progress, follows Skype's mute, and goes on hook when the calls are over.
TEST_F(TarnHandsetTest, CallTextsDriveHookRingerAndMuteLight) {
  startAndPlug();
  struct Step {
    const char* what;
    std::vector<std::string> texts;  // "id TYPE STATUS" of a call, or a Skype text as it is
    Bytes told;
    Texts visible;
  };
  const Step steps[] = {
      {"an incoming call rings", {"1 INCOMING_P2P RINGING"}, {0x9E}, {"line closed", "ringing for an incoming call", "mute light off"}},
      {"and rings on", {"1 INCOMING_P2P RINGING", "CALL 1 DURATION 0"}, {}, {"line closed", "ringing for an incoming call", "mute light off"}},
      {"answered on the computer", {"1 INCOMING_P2P INPROGRESS"}, {0x1F}, {"line open", "mute light off"}},
      {"muted in Skype", {"MUTE ON", "CALL 1 DURATION 5"}, {0x2F}, {"line open", "mute light on"}},
      {"still muted", {"CALL 1 DURATION 6"}, {}, {"line open", "mute light on"}},
      {"unmuted in Skype", {"MUTE OFF", "CALL 1 DURATION 7"}, {0x2E}, {"line open", "mute light off"}},
      {"over", {"1 INCOMING_P2P FINISHED"}, {0x20}, {"line closed", "mute light off"}},
      {"an outgoing call rings", {"2 OUTGOING_P2P RINGING"}, {0x98}, {"line closed", "ringing for an outgoing call", "mute light off"}},
      {"and rings on", {"2 OUTGOING_P2P RINGING"}, {}, {"line closed", "ringing for an outgoing call", "mute light off"}},
      {"cancelled", {"2 OUTGOING_P2P CANCELLED"}, {0x20}, {"line closed", "mute light off"}},
      {"a call in progress while on hook, Skype muted", {"MUTE ON", "3 OUTGOING_P2P INPROGRESS"}, {0x1F, 0x2F},
       {"line open", "mute light on"}},
      // Only a call in progress turns the light off again.
      {"over", {"MUTE OFF", "3 OUTGOING_P2P FINISHED"}, {0x20}, {"line closed", "mute light on"}},
      {"a text that is no call text", {"CHATMESSAGE 4 BODY CALL 3"}, {}, {"line closed", "mute light on"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    forgetCodes();
    for (const std::string& text : step.texts) {
      const auto words = kro::skypetext::words(text);
      if (words.size() == 3 && std::isdigit(static_cast<unsigned char>(text[0]))) call(words[0], words[1], words[2]);
      else skypeSays(text);
    }
    EXPECT_EQ(codes(false), step.told);
    EXPECT_EQ(sim->visibleState(), step.visible);
  }
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// With one call in progress and another ringing, the call key holds the one in progress with
// exactly the hold command, and the handset is told to ring once Skype reports the hold; when the
// held call has ended, the call key answers the ringing one and the handset picks up when Skype
// reports it in progress.
TEST_F(TarnHandsetTest, CallKeyHoldsTheCallInProgressAndAnswersTheRingingOne) {
  startAndPlug();
  call("1", "INCOMING_P2P", "RINGING");
  press(TarnHandset::kHookOff);
  call("1", "INCOMING_P2P", "INPROGRESS");
  call("2", "INCOMING_P2P", "RINGING");
  ASSERT_EQ(sim->ringer(), TarnHandset::Ringer::Incoming);
  clearHappenings();
  forgetCodes();

  press(TarnHandset::kCallKey);
  EXPECT_EQ(sent(), Texts{"SET CALL 1 STATUS ONHOLD"});
  EXPECT_EQ(codes(false), Bytes{});
  call("1", "INCOMING_P2P", "LOCALHOLD");
  EXPECT_EQ(codes(false), Bytes{0x9E});
  EXPECT_EQ(sim->ringer(), TarnHandset::Ringer::Incoming);

  call("1", "INCOMING_P2P", "FINISHED");
  clearHappenings();
  forgetCodes();
  press(TarnHandset::kCallKey);
  EXPECT_EQ(sent(), Texts{"BTN_RELEASED YES"});
  call("2", "INCOMING_P2P", "INPROGRESS");
  EXPECT_EQ(codes(false), Bytes{0x1F});
  EXPECT_EQ(sim->visibleState(), (Texts{"line open", "mute light off"}));
  EXPECT_TRUE(sim->protocolErrors().empty()) << sim->protocolErrors().front();
}

// Reports the handset should not send change nothing and crash nothing: no Skype command, no
// hook, ringer or mute code, no current handset; a new message of no meaning is only
// acknowledged. A real code works afterwards.
TEST_F(TarnHandsetTest, MalformedAndUnexpectedInputChangesNothing) {
  startAndPlug();
  KROPhoneTarn& tarn = *phone();
  auto other = std::make_unique<TarnHandset>(0x14200000);
  hotPlug(*other);
  ASSERT_TRUE(loop.runUntil([&] { return monitor().currentPhone() && monitor().currentPhone() != &tarn; }, seconds(10)));
  clearHappenings();
  forgetCodes();
  struct Case {
    const char* what;
    Bytes report;
    size_t acknowledged;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"a code without its sequence byte", {0x00, 0x31}, 0},
      {"the last message again", {0x00, 0x1F, 0x04, 0, 0, 0, 0}, 0},
      {"an unknown code", {0x00, 0x77, 0x05, 0, 0, 0, 0}, 1},
      {"a host code", {0x00, 0x9E, 0x06, 0, 0, 0, 0}, 1},
      {"an acknowledgement", {0x00, 0x50, 0x07, 0, 0, 0, 0}, 1},
      {"the end of an exchange", {0x00, 0x06, 0x08, 0, 0, 0, 0}, 1},
      {"code 0", {0x00, 0x00, 0xFF, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetCodes();
    sim->hidDevices()[0]->sendInputReport(c.report);
    loop.runFor(seconds(0.1));
    EXPECT_TRUE(sent().empty()) << sent().front();
    EXPECT_EQ(codes().size(), c.acknowledged);
    EXPECT_TRUE(codes(false).empty());
    EXPECT_NE(monitor().currentPhone(), &tarn);
    EXPECT_EQ(tarn.firmwareVersion(), "1.0.1a.3");
  }
  sim->hidDevices()[0]->sendInputReport({0x00, 0x1F, 0x10, 0, 0, 0, 0});
  loop.runFor(seconds(0.1));
  EXPECT_EQ(sent(), (Texts{"BTN_RELEASED YES", "PING"}));  // then current, with Skype pinged
  EXPECT_EQ(monitor().currentPhone(), &tarn);
}
