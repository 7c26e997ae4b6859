#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <numeric>
#include <optional>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/HIDDeviceInterface.h"
#include "platform/iokit/Iterator.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/vd40800/VD40800Command.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"
#include "simulators/handsets/kite1v1/Kite1v1Handset.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"
#include "simulators/handsets/luma/LumaHandset.h"
#include "simulators/handsets/tarn/TarnHandset.h"
#include "tests/support/TestEnvironment.h"

using namespace handsets;
using foundation::seconds;

namespace {

class HandsetSimTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  }
  std::vector<iokit::Service> hidServices() {
    std::vector<iokit::Service> services;
    auto it = iokit::getMatchingServices(iokit::serviceMatching("IOHIDDevice"));
    while (auto s = it->next()) services.push_back(std::move(s));
    return services;
  }
  std::shared_ptr<sim::SimAudioHost> host;
  foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace

// What the programs match on: HID services under one USB device at one location, an audio device
// named like the product (the older display handset's "kite.2") whose uid carries the location
// followed by ":", and the audio engine below the USB device that publishes that uid.
TEST_F(HandsetSimTest, PluggingShowsTheHandsetsServicesAndAudioDevice) {
  struct Case {
    const char* model;
    uint16_t product;
    const char* name;
    size_t interfaces;
    const char* audioName;
  };
  for (const Case& c : {Case{"Kite-1v1", 0x0403, "Kite-1 USB Phone", 1, "Kite-1 USB Phone"},
                        Case{"Kite-1v2", 0x0407, "Kite-1 USB Phone", 2, "Kite-1 USB Phone"},
                        Case{"Kite-2v2", 0x0408, "Kite-2 USB Phone", 2, "Kite-2 USB Phone"},
                        Case{"LUMA", 0x0304, "LUMA USB Phone", 1, "LUMA USB Phone"},
                        Case{"Tarn", 0x0303, "Tarn USB Phone", 1, "Tarn USB Phone"},
                        Case{"kite.2", 0x0E21, "kite.2 USB Phone", 1, "kite.2"},
                        Case{"kite.2 ", 0x0E21, "kite.2 USB Phone", 1, "kite.2 "}}) {
    SCOPED_TRACE(c.model);
    const size_t entriesBefore = sim::SimulatedRegistry::entryCount();
    auto handset = makeHandset(c.model, 0x1A200000);
    ASSERT_TRUE(handset);
    handset->plugIn();
    EXPECT_EQ(hidServices().size(), c.interfaces);
    for (const auto& service : hidServices()) {
      EXPECT_EQ(service.property("VendorID").integerValue(), foundation::usbVendorID());
      EXPECT_EQ(service.property("ProductID").integerValue(), c.product);
      EXPECT_EQ(service.property("LocationID").integerValue(), 0x1A200000);
      EXPECT_EQ(service.property("Product").stringValue(), c.name);
      EXPECT_EQ(service.parent().className(), "IOUSBDevice");
    }
    const auto audio = handset->audioDevice();
    ASSERT_TRUE(audio);
    const std::string uid = std::string("KAVROUSBAudio:") + c.name + ":1A200000:1";
    EXPECT_EQ(host->deviceByName(c.audioName), audio);
    EXPECT_EQ(host->deviceByUID(uid), audio);
    {
      auto engines = iokit::getMatchingServices(iokit::serviceMatching("IOAudioEngine"));
      const iokit::Service engine = engines->next();
      ASSERT_TRUE(engine);
      EXPECT_EQ(engine.property("IOAudioEngineGlobalUniqueID").stringValue(), uid);
      EXPECT_EQ(engine.parent().property("locationID").integerValue(), 0x1A200000);
      EXPECT_EQ(engine.parent().parent().className(), "IOUSBDevice");
      EXPECT_EQ(engine.children().size(), 2u) << "an input and an output stream";
    }

    handset->unplug();
    EXPECT_TRUE(hidServices().empty());
    EXPECT_FALSE(host->deviceByName(c.audioName));
    EXPECT_FALSE(iokit::getMatchingServices(iokit::serviceMatching("IOAudioEngine"))->hasNext());
    EXPECT_EQ(sim::SimulatedRegistry::entryCount(), entriesBefore);
  }
}

TEST_F(HandsetSimTest, HostDescriptionAttachesHandsetsAtStart) {
  const auto file = kavro::test::TestEnvironment::home() / "host.plist";
  foundation::Array list{foundation::Dictionary{{"Model", "Kite-2v2"}, {"LocationID", 0x14100000}},
                         foundation::Dictionary{{"Model", "LUMA"}, {"LocationID", 0x14200000}},
                         foundation::Dictionary{{"Model", "Kite-1v1"}, {"LocationID", 0x14300000}}};
  ASSERT_TRUE(foundation::PropertyList::write(file, foundation::Dictionary{{"Handsets", list}}));
  setenv("KAVRO_HOST", file.c_str(), 1);
  auto attached = attachHandsetsFromEnvironment();
  ASSERT_EQ(attached.size(), 3u);
  EXPECT_EQ(attached[0]->productName(), "Kite-2 USB Phone");
  EXPECT_EQ(attached[1]->locationID(), 0x14200000u);
  EXPECT_TRUE(attached[1]->isPluggedIn());
  EXPECT_EQ(attached[2]->description().productID, Kite1v1Handset::kProductID);
  EXPECT_EQ(hidServices().size(), 4u);

  // A faulty entry plugs nothing and names itself.
  for (const auto& bad : {foundation::Dictionary{{"Model", "Kite-9"}, {"LocationID", 1}},
                          foundation::Dictionary{{"Model", "Tarn"}},
                          foundation::Dictionary{{"Model", "Tarn"}, {"LocationID", 0x14100000}}}) {
    foundation::Array entries{foundation::Dictionary{{"Model", "Tarn"}, {"LocationID", 0x14100000}}, bad};
    ASSERT_TRUE(foundation::PropertyList::write(file, foundation::Dictionary{{"Handsets", entries}}));
    try {
      attachHandsets(file);
      ADD_FAILURE() << "accepted " << foundation::Value(bad).description();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Handsets[1]"), std::string::npos) << e.what();
    }
    EXPECT_EQ(hidServices().size(), 4u);
  }
}

// The framework's command object against the chip's firmware model: every transfer arrives
// whole, keys come only while scanning is on, and the same object starts again after a stop.
TEST_F(HandsetSimTest, ChipFollowsTheFrameworksCommands) {
  Kite2v2Handset handset(0x14100000);
  handset.plugIn();
  const auto refs = handset.hidRefs();
  ASSERT_EQ(refs.size(), 2u);
  auto command = vd40800::VD40800Command::initWithDeviceRef(refs[1], refs[0]);  // either order
  ASSERT_TRUE(command);

  std::vector<uint8_t> keys;
  handset.pressKey(0x11);  // scanning is off: nothing
  ASSERT_TRUE(command->start([&](uint8_t key, uint64_t) { keys.push_back(key); }));
  EXPECT_TRUE(command->initKeyBoard(5, 5));
  EXPECT_EQ(handset.keyboardMasks(), (std::pair<uint8_t, uint8_t>{5, 5}));
  handset.pressKey(0x53);
  handset.releaseKey(0x53);
  loop.runUntilIdle();
  EXPECT_EQ(keys, (std::vector<uint8_t>{0x53, 0x00}));

  EXPECT_TRUE(command->setGPIO(14, true));
  EXPECT_TRUE(handset.isBacklightOn());

  std::vector<uint8_t> page(918);
  std::iota(page.begin(), page.end(), 0);
  EXPECT_TRUE(command->lcmDisplay(page.data(), 918, 0, 0, 102, 0));
  EXPECT_EQ(handset.displayPage(), page);
  EXPECT_EQ(handset.pagesShown(), 1);

  std::vector<uint8_t> registers(69);
  std::iota(registers.begin(), registers.end(), 1);
  EXPECT_TRUE(command->writeRegister(registers.data(), 60));
  EXPECT_TRUE(command->writeRegister(registers.data() + 60, 9));
  EXPECT_EQ(handset.registers(), registers);

  const auto tone = kavro::test::TestEnvironment::home() / "sample1.srt";
  std::vector<uint8_t> toneBytes(300);
  std::iota(toneBytes.begin(), toneBytes.end(), 7);
  std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char*>(toneBytes.data()), 300);
  EXPECT_TRUE(command->playRingTone(tone.string()));
  EXPECT_TRUE(handset.isRinging());
  EXPECT_EQ(handset.ringTone(), toneBytes);
  EXPECT_TRUE(command->stopRingTone());
  EXPECT_FALSE(handset.isRinging());
  EXPECT_FALSE(command->playRingTone("/nonexistent/sample9.srt"));

  EXPECT_TRUE(command->stop());
  handset.pressKey(0x21);
  loop.runUntilIdle();
  EXPECT_EQ(keys.size(), 2u);
  ASSERT_TRUE(command->start([&](uint8_t key, uint64_t) { keys.push_back(key); }));
  handset.pressKey(0x21);
  loop.runUntilIdle();
  EXPECT_EQ(keys.back(), 0x21);

  // A chip that takes nothing any more: the operation says so.
  handset.hidDevices()[1]->failNextSends(iokit::kIOReturnNoDevice);
  EXPECT_FALSE(command->setGPIO(7, true));
}

// The Kite-1 first version's firmware as a host meets it: version bytes for the queries, an
// acknowledgement for every other command, the melody kept, the LED over time, a counter that
// changes with every input report, and a note of every report it refuses.
TEST_F(HandsetSimTest, Kite1FirstVersionAnswersTheHost) {
  Kite1v1Handset handset(0x14100000);
  handset.plugIn();
  auto hid = iokit::HIDDeviceInterface::create(handset.hidDevices()[0]->service());
  ASSERT_EQ(hid->open(), iokit::kIOReturnSuccess);
  hid->scheduleWithRunLoop(foundation::RunLoop::currentShared());
  std::array<uint8_t, 7> buffer{};
  std::vector<std::pair<uint8_t, uint8_t>> answers;  // code, counter
  hid->setInterruptReportHandlerCallback(buffer.data(), 7, [&](iokit::IOReturn, uint32_t) {
    answers.emplace_back(buffer[1], buffer[2]);
  });
  auto send = [&](std::vector<uint8_t> report) {
    EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, report.data(), uint32_t(report.size()), seconds(0.1)),
              iokit::kIOReturnSuccess);
    loop.runUntilIdle();
  };
  auto command = [&](uint8_t byte) { send({0, 0, byte, 0, 0, 0, 0}); };

  handset.setFirmware(1, 5);
  for (uint8_t byte : {0x90, 0x91, 0x9F, 0x81, 0xE6, 0x85, 0x14, 0x9E}) command(byte);
  handset.pressKey(0xB5);
  loop.runUntilIdle();
  EXPECT_EQ(answers, (std::vector<std::pair<uint8_t, uint8_t>>{
                         {1, 0}, {5, 1}, {0x5A, 2}, {0x5A, 3}, {0x5A, 4}, {0x5A, 5}, {0x5A, 6}, {0x5A, 7}, {0xB5, 8}}));
  EXPECT_TRUE(handset.isRinging());
  EXPECT_EQ(handset.melody(), (std::array<std::optional<uint8_t>, 5>{0xE6, std::nullopt, std::nullopt, std::nullopt, 0x14}));

  const auto start = foundation::Clock::now();
  send({0xC0, 0, 0, 0x40, 0, 0, 0});
  foundation::Clock::sleepFor(seconds(0.25));
  send({0xC0, 0, 0, 0x42, 0, 0, 0});
  send({0xC0, 0, 0, 0x42, 0, 0, 0});  // no change
  EXPECT_EQ(handset.ledChanges(),
            (std::vector<SwitchLog::Change>{{start, true}, {start + seconds(0.25), false}}));

  // Refused: a wrong length, stray bytes, an unknown LED state, an unknown command; and no
  // answer to the queries of a firmware told to keep silent.
  answers.clear();
  send({0, 0, 0x9F});
  send({0, 1, 0x9F, 0, 0, 0, 0});
  send({0xC0, 0, 0, 0x41, 0, 0, 0});
  command(0x77);
  handset.setAnswersFirmwareQueries(false);
  command(0x90);
  EXPECT_EQ(handset.protocolErrors().size(), 4u);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(handset.visibleState(), (std::vector<std::string>{"LED off", "ringing, melody E6 00 00 00 14"}));
}

// The audio forms of a handset's audio function: the devices, their directions and uids; a host
// description names the form per handset.
TEST_F(HandsetSimTest, AudioFormsShowTheirDevices) {
  struct Case {
    AudioForm form;
    std::vector<std::pair<bool, bool>> devices;  // {input, output} of each, in uid order
  };
  for (const Case& c : {Case{AudioForm::Both, {{true, true}}}, Case{AudioForm::Split, {{false, true}, {true, false}}},
                        Case{AudioForm::InputOnly, {{true, false}}}, Case{AudioForm::OutputOnly, {{false, true}}}}) {
    LumaHandset handset(0x1A200000, c.form);
    handset.plugIn();
    const auto devices = handset.audioDevices();
    ASSERT_EQ(devices.size(), c.devices.size());
    EXPECT_EQ(handset.audioDevice(), devices.front());
    for (size_t i = 0; i < devices.size(); ++i) {
      EXPECT_EQ(host->deviceByUID("KAVROUSBAudio:LUMA USB Phone:1A200000:" + std::to_string(i + 1)), devices[i]);
      EXPECT_EQ(host->volume(devices[i], true, 1).has_value(), c.devices[i].first);
      EXPECT_EQ(host->volume(devices[i], false, 2).has_value(), c.devices[i].second);
    }
    handset.unplug();
    EXPECT_TRUE(host->devices().size() == sim::HostDescription::builtInDefault().devices.size());
  }

  const auto file = kavro::test::TestEnvironment::home() / "host.plist";
  foundation::Array list{foundation::Dictionary{{"Model", "Tarn"}, {"LocationID", 0x14100000}, {"AudioForm", "split"}}};
  ASSERT_TRUE(foundation::PropertyList::write(file, foundation::Dictionary{{"Handsets", list}}));
  auto attached = attachHandsets(file);
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0]->audioForm(), AudioForm::Split);
  EXPECT_EQ(attached[0]->audioDevices().size(), 2u);
  attached.clear();
  list[0] = foundation::Dictionary{{"Model", "Tarn"}, {"LocationID", 0x14100000}, {"AudioForm", "mono"}};
  ASSERT_TRUE(foundation::PropertyList::write(file, foundation::Dictionary{{"Handsets", list}}));
  EXPECT_THROW(attachHandsets(file), std::runtime_error);
  EXPECT_TRUE(hidServices().empty());
}

// The LUMA's firmware as a host meets it: queries answered at once with a new counter byte
// each, sets kept, keys as keypad messages, the volume keys as bits of every report, repeats of
// the host's counter ignored; every report it cannot take noted with why.
TEST_F(HandsetSimTest, LumaAnswersTheHost) {
  LumaHandset handset(0x14100000);
  handset.plugIn();
  auto hid = iokit::HIDDeviceInterface::create(handset.hidDevices()[0]->service());
  ASSERT_EQ(hid->open(), iokit::kIOReturnSuccess);
  hid->scheduleWithRunLoop(foundation::RunLoop::currentShared());
  std::array<uint8_t, 16> buffer{};
  std::vector<std::vector<uint8_t>> answers;  // volume bits, counter byte, then the message from its length on
  hid->setInterruptReportHandlerCallback(buffer.data(), 16, [&](iokit::IOReturn, uint32_t) {
    std::vector<uint8_t> answer{buffer[0], buffer[1], buffer[2]};
    for (size_t i = 0; i < buffer[2] && 7 + i < 16; ++i) answer.push_back(buffer[7 + i]);
    answers.push_back(answer);
  });
  uint8_t counter = 0, dtr = 0;
  // A message from the host (length, type, payload), 10 ms after the one before.
  auto send = [&](std::vector<uint8_t> message, bool sameCounter = false) {
    std::vector<uint8_t> report(16, 0);
    report[0] = 0xE0;
    report[2] = uint8_t(0x80 | (sameCounter ? (counter - 1) & 7 : counter++ & 7));
    report[3] = (dtr++ & 1) ? 0x51 : 0x50;
    for (size_t i = 0; i < message.size(); ++i) report[7 + i] = message[i];
    foundation::Clock::sleepFor(seconds(0.01));
    EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, report.data(), 16, seconds(0.1)), iokit::kIOReturnSuccess);
    loop.runUntilIdle();
  };
  using Bytes = std::vector<uint8_t>;
  handset.setFirmware(0x02, 0x34);
  send({0x03, 0xD3, 0x00, 0x00});
  send({0x03, 0xD3, 0x00, 0x00}, true);  // the same again: ignored
  send({0x02, 0xD0, 0x00});
  send({0x03, 0xD0, 0x03, 0x07});
  send({0x05, 0xD2, 0x03, 0x01, 0x02, 0x03});
  send({0x03, 0xD2, 0x00, 0x01});
  send({0x04, 0xD3, 0x01, 0x01, 0x01});
  send({0x03, 0xD3, 0x00, 0x01});
  send({0x03, 0xD4, 0x00, 0x00});
  handset.pressKey(LumaHandset::kGreenKey);
  handset.pressKey(LumaHandset::kVolumeUpKey);
  handset.releaseKey(LumaHandset::kGreenKey);
  handset.releaseKey(LumaHandset::kVolumeUpKey);
  loop.runUntilIdle();
  EXPECT_EQ(answers, (std::vector<Bytes>{{0x00, 0x80, 0x04, 0xD3, 0x00, 0x00, 0x00},
                                         {0x00, 0x81, 0x04, 0xD0, 0x00, 0x02, 0x34},
                                         {0x00, 0x82, 0x04, 0xD0, 0x03, 0x00, 0x00},
                                         {0x00, 0x83, 0x05, 0xD2, 0x00, 0x01, 0x02, 0x03},
                                         {0x00, 0x84, 0x04, 0xD3, 0x00, 0x01, 0x01},
                                         {0x00, 0x85, 0x04, 0xD4, 0x00, 0x00, 0x00},
                                         {0x00, 0x86, 0x03, 0xD1, 0x00, 0x01},
                                         {0x01, 0x86, 0x03, 0xD1, 0x00, 0x01},
                                         {0x01, 0x87, 0x03, 0xD1, 0x00, 0x81},
                                         {0x00, 0x87, 0x03, 0xD1, 0x00, 0x81}}));
  EXPECT_EQ(handset.led(1), (LumaHandset::LEDState{2, 3}));
  EXPECT_EQ(handset.switchPosition(1), 1);
  EXPECT_EQ(handset.visibleState(), (std::vector<std::string>{"LED 0 off", "LED 1 green, blinking fast"}));
  EXPECT_TRUE(handset.protocolErrors().empty()) << handset.protocolErrors().front();

  // Refused: too soon after the report before, a wrong length, a wrong first byte, stray bytes
  // after the message, an unknown type, an LED that does not exist, a feature query of the wrong
  // length.
  answers.clear();
  std::vector<uint8_t> tooSoon(16, 0);
  tooSoon[0] = 0xE0;
  tooSoon[2] = 0x80 | (counter++ & 7);
  tooSoon[3] = 0x50;
  tooSoon[7] = 0x02;
  tooSoon[8] = 0xE0;
  EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, tooSoon.data(), 16, seconds(0.1)), iokit::kIOReturnSuccess);
  foundation::Clock::sleepFor(seconds(0.01));
  EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, tooSoon.data(), 7, seconds(0.1)), iokit::kIOReturnSuccess);
  tooSoon[0] = 0xF0;
  foundation::Clock::sleepFor(seconds(0.01));
  EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, tooSoon.data(), 16, seconds(0.1)), iokit::kIOReturnSuccess);
  send({0x02, 0xD1, 0x00, 0x09});
  send({0x03, 0xD7, 0x00, 0x00});
  send({0x05, 0xD2, 0x03, 0x02, 0x01, 0x00});
  send({0x02, 0xD0, 0x03});
  EXPECT_EQ(handset.protocolErrors().size(), 7u);
  EXPECT_EQ(answers.size(), 1u);  // the extended feature query taken before it came too soon
}

// The Tarn's firmware as a host meets it: every message with the next sequence byte, the firmware
// exchange going on with each acknowledgement and ended by 06, the ringer, line and mute light
// as commanded; what it cannot take noted with why.
TEST_F(HandsetSimTest, TarnAnswersTheHost) {
  TarnHandset handset(0x14100000);
  handset.plugIn();
  auto hid = iokit::HIDDeviceInterface::create(handset.hidDevices()[0]->service());
  ASSERT_EQ(hid->open(), iokit::kIOReturnSuccess);
  hid->scheduleWithRunLoop(foundation::RunLoop::currentShared());
  std::array<uint8_t, 7> buffer{};
  std::vector<std::pair<uint8_t, uint8_t>> messages;  // code, sequence
  hid->setInterruptReportHandlerCallback(buffer.data(), 7, [&](iokit::IOReturn, uint32_t) {
    messages.emplace_back(buffer[1], buffer[2]);
  });
  auto send = [&](uint8_t code) {
    const uint8_t report[7] = {0, 0, code, 0, 0, 0, 0};
    EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, report, 7, seconds(0.1)), iokit::kIOReturnSuccess);
    loop.runUntilIdle();
  };
  using Messages = std::vector<std::pair<uint8_t, uint8_t>>;
  send(0x09);
  EXPECT_EQ(messages, (Messages{{0x09, 0}}));
  send(0x50);
  send(0x50);  // the same acknowledgement again: nothing more
  send(0x51);
  send(0x52);
  send(0x53);
  EXPECT_EQ(messages, (Messages{{0x09, 0}, {0x01, 1}, {0x00, 2}, {0x1A, 3}, {0x03, 4}}));
  send(0x50);
  send(0x06);
  EXPECT_EQ(handset.firmwareExchanges(), 1);

  send(0x9E);
  EXPECT_EQ(handset.ringer(), TarnHandset::Ringer::Incoming);
  send(0x1F);
  EXPECT_EQ(handset.ringer(), TarnHandset::Ringer::Silent);
  EXPECT_TRUE(handset.isLineOpen());
  send(0x2F);
  send(0x98);
  EXPECT_EQ(handset.visibleState(), (std::vector<std::string>{"line open", "ringing for an outgoing call", "mute light on"}));
  send(0x9F);
  send(0x20);
  handset.pressKey(TarnHandset::kCallKey);
  loop.runUntilIdle();
  EXPECT_EQ(messages.back(), (std::pair<uint8_t, uint8_t>{0x31, 5}));
  EXPECT_TRUE(handset.protocolErrors().empty()) << handset.protocolErrors().front();

  // Refused: an acknowledgement of no message sent, 06 out of turn, an unknown code, a wrong
  // length, stray bytes.
  send(0x53);
  send(0x06);
  send(0x77);
  const uint8_t shortReport[3] = {0, 0, 0x9F};
  EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, shortReport, 3, seconds(0.1)), iokit::kIOReturnSuccess);
  const uint8_t stray[7] = {1, 0, 0x9F, 0, 0, 0, 0};
  EXPECT_EQ(hid->setReport(iokit::HIDReportType::Output, 0, stray, 7, seconds(0.1)), iokit::kIOReturnSuccess);
  EXPECT_EQ(handset.protocolErrors().size(), 5u);

  // A host that stays wrong: the first thousand faults are told, the rest counted.
  for (int i = 0; i < 1200; ++i) send(0x77);
  const auto errors = handset.protocolErrors();
  ASSERT_EQ(errors.size(), 1001u);
  EXPECT_EQ(errors[999], "00 00 77 00 00 00 00: unknown code");
  EXPECT_EQ(errors.back(), "and 205 more");
}
