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
