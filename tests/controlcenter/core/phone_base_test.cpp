#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <unistd.h>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROKeyTranslator.h"
#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/KROPhoneLuma.h"
#include "controlcenter/core/KROPhoneTarn.h"
#include "controlcenter/core/KROSound.h"
#include "platform/foundation/Bundle.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "tests/controlcenter/core/PhoneFixture.h"
#include "tests/controlcenter/core/ToneFile.h"

using namespace kro;
using foundation::Dictionary;
using foundation::seconds;

namespace {

class PhoneBaseTest : public kavro::test::PhoneFixture {
 protected:
  // A HID device of another vendor (so detection leaves it alone) with a product name and location.
  std::shared_ptr<sim::HIDDevice> device(const std::string& product, int64_t location) {
    auto d = sim::SimulatedRegistry::plugHIDDevice({{"VendorID", 0x046D}, {"LocationID", location}, {"Product", product}});
    devices.push_back(d);
    return d;
  }
  coreaudio::AudioDeviceID audio(const std::string& name, const std::string& uid) {
    const auto id = host->addDevice({name, uid, {1}, {2}});
    loop.runUntil([&] { return bool(controller->audioDeviceMonitor()->getAudioDeviceByID(id)); }, seconds(5));
    return id;
  }
  std::vector<std::shared_ptr<sim::HIDDevice>> devices;
};

// Records the reports it receives.
class ReportPhone : public KROPhone {
 public:
  ReportPhone() { m_HIDReportSize = 16; }
  void processHIDReport(tagREPORTREADER& reader) override {
    reports.emplace_back(reader.buffer.begin(), reader.buffer.begin() + reader.reportSize);
  }
  std::vector<std::vector<uint8_t>> reports;
};

// A one-character key tone in the test program's resources.
void writeKeyTone(char key) {
  const auto folder = foundation::Bundle::main().resourcePath();
  const auto temp = folder / (".keytone-" + std::to_string(getpid()));
  kavro::test::writeToneFile(temp, 0.25);
  std::filesystem::rename(temp, folder / (std::string(1, key) + ".wav"));  // parallel test processes write the same bytes
}

}  // namespace

TEST(PhoneConfiguration, ModelsWriteTheirDefaultsWhenTheEntryIsMissing) {
  KROPhoneLuma::initialize();
  KROPhoneTarn::initialize();
  KROPhoneCatKite1::initialize();
  KROPhoneCatKite2::initialize();
  const Dictionary base{{"AudioInVolume", 0.5}, {"AudioInMute", false}, {"AudioOutMute", false}, {"KeyToneVolume", 0.5}};
  auto with = [&](double out, Dictionary customized) {
    Dictionary d = base;
    d["AudioOutVolume"] = out;
    d["CustomizedInfo"] = std::move(customized);
    return d;
  };
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("KROPhoneLuma"), with(0.6, {}));
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("KROPhoneTarn"), with(1.0, {}));
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("Kite-1 USB Phone"),
            with(0.5, {{"RingStyle", 1},
                       {"CustomKey1FunctionIndex", 0},
                       {"CustomKey2FunctionIndex", 1},
                       {"CustomKey3FunctionIndex", 2}}));
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("Kite-2 USB Phone"), with(0.5, {{"RingStyle", 1}}));
}

TEST(PhoneConfiguration, ExistingEntriesAreKeptAndOnlyTheFamiliesCustomizedInfoIsCompleted) {
  const Dictionary luma{{"AudioInVolume", 0.2}};  // no "KeyToneVolume": not completed
  const Dictionary kite1{{"AudioOutVolume", 0.9},
                         {"CustomizedInfo", Dictionary{{"RingStyle", 3}, {"CustomKey1FunctionIndex", 4},
                                                       {"CustomKey3FunctionIndex", 4}}}};
  const Dictionary kite2{{"CustomizedInfo", Dictionary{{"RingStyle", 2}}}};
  KROPhone::setConfigurationForPhone(luma, "KROPhoneLuma");
  KROPhone::setConfigurationForPhone(kite1, "Kite-1 USB Phone");
  KROPhone::setConfigurationForPhone(kite2, "Kite-2 USB Phone");
  KROPhoneLuma::initialize();
  KROPhoneCatKite1::initialize();
  KROPhoneCatKite2::initialize();
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("KROPhoneLuma"), luma);
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("Kite-2 USB Phone"), kite2);
  Dictionary completed = kite1;
  completed["CustomizedInfo"] = Dictionary{{"RingStyle", 3}, {"CustomKey1FunctionIndex", 4},
                                           {"CustomKey2FunctionIndex", 1}, {"CustomKey3FunctionIndex", 4}};
  EXPECT_EQ(KROPhone::getConfigurationOfPhone("Kite-1 USB Phone"), completed);

  // Loading an entry without "KeyToneVolume" gives 0.0.
  KROPhoneLuma phone;
  phone.loadKeyToneVolume();
  EXPECT_EQ(phone.keyToneVolume(), 0.0f);
}

TEST(PhoneKeyTranslator, NamesTheScanCodesOfTableZero) {
  KROKeyTranslator translator;
  struct Case {
    int32_t code, table;
    std::optional<std::string> name;
  };
  for (const Case& c : {Case{1, 0, "KEY_GREENYES"}, Case{16, 0, "KEY_0"}, Case{27, 0, "KEY_PLUS"},
                        Case{31, 0, "KEY_SPEAKERPHONE"}, Case{0, 0, std::nullopt}, Case{32, 0, std::nullopt},
                        Case{-1, 0, std::nullopt}, Case{1, 1, std::nullopt}, Case{1, -1, std::nullopt}}) {
    EXPECT_EQ(translator.translate(c.code, c.table), c.name) << c.code << " in " << c.table;
  }
}

// Devices are claimed by the whole location in the unique id, in either case of hexadecimal.
TEST_F(PhoneBaseTest, ClaimingByLocationMatchesTheWholeNumber) {
  start();
  const auto longer = audio("Desk Phone", "USB:Desk Phone:A1410000:1");  // ends like the location
  const auto padded = audio("Desk Phone", "USB:Desk Phone:01410000:1");
  const auto exact = audio("Desk Phone", "USB:Desk Phone:1410000:1");
  const auto lower = audio("Desk Phone", "USB:Desk Phone:abcd:1");
  const auto upper = audio("Desk Phone", "USB:Desk Phone:ABCD:2");
  const auto high = audio("Desk Phone", "USB:Desk Phone:80000001:1");
  audio("Other Phone", "USB:Other Phone:1410000:1");  // another name: never
  (void)longer, (void)padded;

  struct Case {
    int64_t location;
    std::vector<coreaudio::AudioDeviceID> claimed;
  };
  for (const Case& c : {Case{0x1410000, {exact}}, Case{0xABCD, {lower, upper}}, Case{int64_t(int32_t(0x80000001)), {high}}}) {
    KROPhone phone;
    phone.connectToDevice(device("Desk Phone", c.location)->ref());
    phone.claimAudioDevices();
    EXPECT_EQ(phone.relatedAudioDeviceIDs(), c.claimed) << std::hex << c.location;
  }
}

// Without the location in the unique ids, each handset takes the next device group nobody holds,
// and keeps it; the related ids always follow the current device list.
TEST_F(PhoneBaseTest, ClaimingByIdentifierSharesOutTheDeviceGroups) {
  start();
  const auto a1 = audio("Desk Phone", "GroupA:1");
  const auto a2 = audio("Desk Phone", "GroupA:2");
  const auto b1 = audio("Desk Phone", "GroupB:1");
  auto first = std::make_shared<KROPhone>();
  auto second = std::make_shared<KROPhone>();
  first->connectToDevice(device("Desk Phone", 0x100)->ref());
  second->connectToDevice(device("Desk Phone", 0x200)->ref());
  monitor().insertToConnectedPhones(first);
  monitor().insertToConnectedPhones(second);
  EXPECT_EQ(first->relatedAudioDeviceIDs(), (std::vector<uint32_t>{a1, a2}));
  EXPECT_EQ(second->relatedAudioDeviceIDs(), std::vector<uint32_t>{b1});

  host->removeDevice(a2);
  ASSERT_TRUE(loop.runUntil([&] { return first->relatedAudioDeviceIDs().size() == 1; }, seconds(5)));
  EXPECT_EQ(first->relatedAudioDeviceIDs(), std::vector<uint32_t>{a1});
  const auto a3 = audio("Desk Phone", "GroupA:3");
  EXPECT_EQ(first->relatedAudioDeviceIDs(), (std::vector<uint32_t>{a1, a3}));
  EXPECT_EQ(second->relatedAudioDeviceIDs(), std::vector<uint32_t>{b1});
}

TEST_F(PhoneBaseTest, HIDReportsComeInAndGoOut) {
  start();
  auto hid = device("Desk Phone", 0x300);
  auto phone = std::make_unique<ReportPhone>();
  phone->connectToDevice(hid->ref());
  EXPECT_TRUE(phone->isConnectedToDevice());
  EXPECT_EQ(phone->locationID(), 0x300);
  hid->sendInputReport({1, 2, 3});
  loop.runUntilIdle();
  EXPECT_EQ(phone->reports, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));

  const uint8_t report[16] = {0x5A};
  EXPECT_TRUE(phone->sendHIDReport(report, 16));
  ASSERT_EQ(hid->outputReports().size(), 1u);
  EXPECT_EQ(hid->outputReports()[0].data, std::vector<uint8_t>(report, report + 16));
  hid->failNextSends(iokit::kIOReturnNotReady);
  EXPECT_FALSE(phone->sendHIDReport(report, 16));

  phone.reset();
  EXPECT_EQ(hid->openClients(), 0);
  // Without a HID device behind the entry there are no reports and no sends.
  auto plain = sim::SimulatedRegistry::addService("IOUSBDevice", {{"Product", "Desk Phone"}});
  ReportPhone unconnected;
  unconnected.connectToDevice(plain.ref());
  EXPECT_FALSE(unconnected.isConnectedToDevice());
  EXPECT_FALSE(unconnected.sendHIDReport(report, 16));
}

// A read that fails, or brings no bytes, leaves the buffer as the report before it left it: the
// model never sees it, so the last key is not taken again.
TEST_F(PhoneBaseTest, FailedAndEmptyReadsNeverReachTheModel) {
  start();
  auto hid = device("Desk Phone", 0x300);
  auto phone = std::make_shared<ReportPhone>();
  phone->connectToDevice(hid->ref());
  hid->sendInputReport({7, 7, 7});
  hid->failNextReads(iokit::kIOReturnNotReady);
  hid->sendInputReport({8, 8, 8});
  hid->sendInputReport({});
  hid->sendInputReport({9});
  loop.runUntilIdle();
  EXPECT_EQ(phone->reports, (std::vector<std::vector<uint8_t>>{{7, 7, 7}, {9}}));
}

// The volume and mute family on the LUMA's device: output read from channel 2 and written to
// channels 1 and 2, the input mute emulated by a volume of 0.0, every change stored.
TEST_F(PhoneBaseTest, VolumeAndMuteFamily) {
  const auto id = startWithHandset("LUMA");
  KROPhone& phone = *monitor().currentPhone();
  // The stored defaults were applied when the handset started.
  EXPECT_FLOAT_EQ(*host->volume(id, false, 1), 0.6f);
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.5f);

  EXPECT_FLOAT_EQ(phone.setAudioOutVolume(0.3f, true), 0.6f);  // the value kept before
  EXPECT_FLOAT_EQ(*host->volume(id, false, 1), 0.3f);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 2), 0.3f);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 0), 1.0f);
  EXPECT_FLOAT_EQ(phone.getAudioOutVolume(), 0.3f);
  phone.setAudioOutMute(true);
  EXPECT_EQ(host->mute(id, false, 0), true);
  EXPECT_TRUE(phone.getAudioOutMute());

  phone.setAudioInVolume(0.7f, true);
  phone.setAudioInMute(true);
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.0f);
  auto entry = foundation::Value(*phone.getConfiguration());
  EXPECT_FLOAT_EQ(entry["AudioOutVolume"].floatValue(), 0.3f);
  EXPECT_TRUE(entry["AudioOutMute"].boolValue());
  EXPECT_FLOAT_EQ(entry["AudioInVolume"].floatValue(), 0.0f);
  EXPECT_TRUE(entry["AudioInMute"].boolValue());
  phone.setAudioInMute(false);
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.7f);

  // The emulated mute reads the device at most once a second.
  loop.runFor(seconds(1.5));
  EXPECT_FALSE(phone.getAudioInMute());
  host->setProperty(id, {coreaudio::kAudioDevicePropertyVolumeScalar, coreaudio::kAudioObjectPropertyScopeInput, 0},
                    coreaudio::PropertyValue(0.0f));
  EXPECT_FALSE(phone.getAudioInMute());
  loop.runFor(seconds(1.1));
  EXPECT_TRUE(phone.getAudioInMute());
}

// A handset muted when the program last ran comes back muted; unmuting it gives the model's
// default input volume instead of leaving it silent.
TEST_F(PhoneBaseTest, UnmuteAfterARestartRestoresTheDefaultInputVolume) {
  KROPhoneLuma::initialize();
  auto entry = *KROPhone::getConfigurationOfPhone("KROPhoneLuma");
  entry["AudioInVolume"] = 0.0;
  entry["AudioInMute"] = true;
  KROPhone::setConfigurationForPhone(entry, "KROPhoneLuma");
  const auto id = startWithHandset("LUMA");
  KROPhone& phone = *monitor().currentPhone();
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.0f);
  phone.setAudioInMute(false);
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.5f);
  EXPECT_FALSE(foundation::Value(*phone.getConfiguration())["AudioInMute"].boolValue());
}

// A settings file edited by hand, or written by a faulty program, may hold any number: what is
// read is kept to the volume range (and is what gets stored again), never applied as it is.
TEST_F(PhoneBaseTest, StoredVolumesAreKeptToTheirRangeWhenRead) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const std::pair<foundation::Value, float> settings[] = {
      {nan, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}, {7.5, 1.0f}, {-3.0, 0.0f}, {0.25, 0.25f}, {"loud", 0.0f}, {{}, 0.0f}};
  for (const auto& [stored, used] : settings) EXPECT_EQ(KROPhone::volumeSetting(stored), used) << stored.doubleValue();

  const auto id = startWithHandset("LUMA");
  KROPhone& phone = *monitor().currentPhone();
  auto entry = *phone.getConfiguration();
  entry["AudioInVolume"] = nan;
  entry["AudioOutVolume"] = inf;
  entry["KeyToneVolume"] = 7.5;
  entry["AudioInMute"] = true;
  phone.setConfiguration(entry);
  phone.loadVolumeConfiguration();
  phone.loadKeyToneVolume();
  EXPECT_FLOAT_EQ(*host->volume(id, true, 0), 0.0f);
  EXPECT_FLOAT_EQ(*host->volume(id, false, 1), 1.0f);
  EXPECT_FLOAT_EQ(phone.keyToneVolume(), 1.0f);
  const foundation::Value written(*phone.getConfiguration());
  EXPECT_EQ(written["AudioInVolume"].doubleValue(), 0.0);
  EXPECT_EQ(written["AudioOutVolume"].doubleValue(), 1.0);
}

// A key tone plays its file on the handset's output device through the playback library.
TEST_F(PhoneBaseTest, KeyTonePlaysOnTheHandsetsOutput) {
  writeKeyTone('5');
  const auto id = startWithHandset("Kite-2v2");
  // The routing plays the (silent) virtual speaker there too: a tone is what is not silent.
  auto loudest = [&] {
    float peak = 0.0f;
    for (float sample : host->playedOutput(id)) peak = std::max(peak, std::fabs(sample));
    return peak;
  };
  host->clearPlayedOutput(id);
  monitor().currentPhone()->playDTMF('#');  // no such tone: nothing plays
  loop.runFor(seconds(0.5));
  EXPECT_EQ(loudest(), 0.0f);
  monitor().currentPhone()->playDTMF('5');
  loop.runFor(seconds(0.5));
  EXPECT_GT(loudest(), 0.1f);

  // The player's own answer comes back: a device without output cannot play.
  const auto file = foundation::Bundle::main().pathForResource("5", "wav");
  EXPECT_FALSE(KROSound::playFile(file->string(), *host->deviceByName("Built-in Microphone")));
}
