#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlcenter/core/KROAudioDevice.h"
#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROSystemAudio.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"

using namespace kro;
using namespace coreaudio;
using foundation::seconds;

namespace {

sim::AudioDeviceDescription device(const std::string& name, const std::string& uid, std::vector<uint32_t> in,
                                   std::vector<uint32_t> out) {
  sim::AudioDeviceDescription d;
  d.name = name;
  d.uid = uid;
  d.inputStreams = std::move(in);
  d.outputStreams = std::move(out);
  return d;
}

struct Seen {
  std::string name;
  bool onMainThread;
  size_t listSize;  // the monitor's list when the notice arrived
};

class AudioDeviceMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    sim::HostDescription description;
    description.devices = {
        device("Built-in Microphone", "BuiltInMicrophone", {2}, {}),
        device("KAVRO Microphone with tovaCAP", "VMic", {2}, {2}),
        device("Kite-2 USB Phone", "AppleUSBAudioEngine:KAVRO:Kite-2:14100000:1", {1, 2}, {2}),
        device("KAVRO Speaker with tovaCAP", "VSpk", {2}, {2}),
        device("Built-in Output", "BuiltInOutput", {}, {2}),
    };
    host = sim::SimAudioHost::install(description);
    monitor = std::make_unique<KROAudioDeviceMonitor>();
    for (const char* name : {"AudioDevicesModified", "DefaultAudioInDeviceChanged", "DefaultAudioOutDeviceChanged"}) {
      foundation::NotificationCenter::defaultCenter().addObserver(this, name, [this](const foundation::Notification& n) {
        seen.push_back({n.name, foundation::RunLoop::isMainThread(), monitor ? monitor->availableDevices().size() : 0});
      });
    }
  }
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  bool runUntilSeen(size_t count) {
    return loop.runUntil([&] { return seen.size() >= count; }, seconds(5));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& d : monitor->availableDevices()) out.push_back(d->name());
    return out;
  }

  foundation::RunLoop& loop = foundation::RunLoop::main();
  std::shared_ptr<sim::SimAudioHost> host;
  std::unique_ptr<KROAudioDeviceMonitor> monitor;
  std::vector<Seen> seen;
};

}  // namespace

TEST(KROAudioDevice, IdentifierIsTheUidUpToItsLastColon) {
  const KROAudioDevice fresh;
  EXPECT_EQ(fresh.deviceID(), 0u);
  EXPECT_EQ(fresh.inputChannel(), 0);
  EXPECT_EQ(fresh.uid(), "");
  EXPECT_EQ(fresh.name(), "");
  EXPECT_EQ(fresh.identifier(), std::nullopt);

  const struct {
    std::string uid;
    std::optional<std::string> identifier;
  } cases[] = {
      {"AppleUSBAudioEngine:KAVRO:Kite-2:14100000:1", "AppleUSBAudioEngine:KAVRO:Kite-2:14100000"},
      {"BuiltInOutput", std::nullopt},
      {":1", ""},
      {"a:b:", "a:b"},
  };
  for (const auto& c : cases) {
    KROAudioDevice d;
    d.setUID("old:one");
    d.setUID(c.uid);
    EXPECT_EQ(d.uid(), c.uid);
    EXPECT_EQ(d.identifier(), c.identifier) << c.uid;
  }
}

TEST_F(AudioDeviceMonitorTest, ListMirrorsTheHardware) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Built-in Microphone", "KAVRO Microphone with tovaCAP",
                                                "Kite-2 USB Phone", "KAVRO Speaker with tovaCAP", "Built-in Output"}));
  const auto handset = monitor->getAudioDeviceByID(*host->deviceByName("Kite-2 USB Phone"));
  ASSERT_TRUE(handset);
  EXPECT_EQ(handset->uid(), "AppleUSBAudioEngine:KAVRO:Kite-2:14100000:1");
  EXPECT_EQ(handset->inputChannel(), 3);  // two streams, 1 + 2 channels
  EXPECT_EQ(handset->outputChannel(), 2);
  EXPECT_EQ(monitor->getAudioDeviceByID(*host->deviceByName("Built-in Output"))->inputChannel(), 0);
  EXPECT_EQ(monitor->getAudioDeviceByID(4242), nullptr);
  EXPECT_EQ(monitor->virtualMicrophoneUid(), "VMic");
  EXPECT_EQ(monitor->virtualSpeakerUid(), "VSpk");
}

// Properties that cannot be read leave their fields empty; the device stays in the list.
TEST_F(AudioDeviceMonitorTest, UnreadablePropertiesLeaveFieldsEmpty) {
  const AudioDeviceID handset = *host->deviceByName("Kite-2 USB Phone");
  host->failProperty(handset, kAudioObjectPropertyName, kAudioHardwareUnspecifiedError);
  host->failProperty(handset, kAudioDevicePropertyDeviceUID, kAudioHardwareUnspecifiedError);
  host->failProperty(handset, kAudioDevicePropertyStreamConfiguration, kAudioHardwareUnspecifiedError,
                     kAudioObjectPropertyScopeInput);
  monitor->updateAudioDeviceList();
  const auto record = monitor->getAudioDeviceByID(handset);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name(), "");
  EXPECT_EQ(record->uid(), "");
  EXPECT_EQ(record->identifier(), std::nullopt);
  EXPECT_EQ(record->inputChannel(), 0);
  EXPECT_EQ(record->outputChannel(), 2);
  EXPECT_EQ(monitor->availableDevices().size(), 5u);
}

// A device plugged in or pulled out: the list is rebuilt on the main thread before the notice,
// which observers receive on the main thread. The virtual records outlive their devices, and of
// two devices with the virtual name the later one wins.
TEST_F(AudioDeviceMonitorTest, FollowsDevicesAddedAndRemovedOnTheMainThread) {
  auto before = monitor->availableDevices();
  const AudioDeviceID added = host->addDevice(device("KAVRO Microphone with tovaCAP", "VMic2", {2}, {2}));
  ASSERT_TRUE(runUntilSeen(1));
  EXPECT_EQ(seen[0].name, "AudioDevicesModified");
  EXPECT_TRUE(seen[0].onMainThread);
  EXPECT_EQ(seen[0].listSize, 6u);
  EXPECT_EQ(monitor->virtualMicrophoneUid(), "VMic2");
  EXPECT_TRUE(monitor->getAudioDeviceByID(added));

  host->removeDevice(added);
  host->removeDevice(*host->deviceByName("KAVRO Speaker with tovaCAP"));
  ASSERT_TRUE(runUntilSeen(3));
  EXPECT_EQ(monitor->availableDevices().size(), 4u);
  EXPECT_EQ(monitor->virtualMicrophoneUid(), "VMic");  // the one the latest list holds
  EXPECT_EQ(monitor->virtualSpeakerUid(), "VSpk");     // gone, but the last one seen
  EXPECT_EQ(monitor->getAudioDeviceByID(added), nullptr);
  EXPECT_EQ(before[0]->name(), "Built-in Microphone");  // records handed out earlier stay valid
  for (const auto& s : seen) EXPECT_TRUE(s.onMainThread) << s.name;
}

TEST_F(AudioDeviceMonitorTest, DefaultDeviceChangesAreNoticedWithoutRebuilding) {
  const auto record = monitor->availableDevices()[0];
  host->setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, *host->deviceByName("Kite-2 USB Phone"));
  host->setDefaultDevice(kAudioHardwarePropertyDefaultInputDevice, *host->deviceByName("Kite-2 USB Phone"));
  ASSERT_TRUE(runUntilSeen(2));
  loop.runFor(seconds(0.1));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "DefaultAudioOutDeviceChanged");
  EXPECT_EQ(seen[1].name, "DefaultAudioInDeviceChanged");
  EXPECT_TRUE(seen[0].onMainThread && seen[1].onMainThread);
  EXPECT_EQ(monitor->availableDevices()[0], record);  // the same record: no rebuild
}

// The monitor can go while the listener is waiting for the main thread to rebuild.
TEST_F(AudioDeviceMonitorTest, GoesAwayWhileAChangeIsPending) {
  host->addDevice(device("Headset", "Headset", {1}, {2}));
  monitor.reset();
  loop.runFor(seconds(0.5));
  EXPECT_TRUE(seen.empty());
}

TEST_F(AudioDeviceMonitorTest, SystemAudioReadsAndSetsTheDefaults) {
  const AudioDeviceID microphone = *host->deviceByName("Built-in Microphone");
  const AudioDeviceID handset = *host->deviceByName("Kite-2 USB Phone");
  const AudioDeviceID output = *host->deviceByName("Built-in Output");
  EXPECT_EQ(KROSystemAudio::audioIn(), microphone);
  EXPECT_EQ(KROSystemAudio::audioOut(), *host->deviceByName("KAVRO Microphone with tovaCAP"));

  EXPECT_TRUE(KROSystemAudio::setAudioIn(handset));
  EXPECT_TRUE(KROSystemAudio::setAudioOut(output));
  EXPECT_EQ(KROSystemAudio::audioIn(), handset);
  EXPECT_EQ(KROSystemAudio::audioOut(), output);

  EXPECT_FALSE(KROSystemAudio::setAudioIn(output));  // no input: the hardware refuses
  EXPECT_FALSE(KROSystemAudio::setAudioOut(4242));
  EXPECT_FALSE(KROSystemAudio::setDefaultAudio(kAudioHardwarePropertyDevices, handset));  // not settable
  EXPECT_EQ(KROSystemAudio::audioIn(), handset);
  EXPECT_EQ(KROSystemAudio::defaultDevice(fourCC("none")), 0u);
}
