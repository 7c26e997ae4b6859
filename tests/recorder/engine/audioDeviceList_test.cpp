/*
 * Simulated audio hosts stand in for real hardware while these tests check how devices are listed,
 * named, looked up and watched for changes, and how one device's volume and mute are set. Each
 * list test installs its host before it first calls getInstance and ends with destroyInstance, so
 * the next test builds its list from its own host. The callback test changes the host, waits for
 * the notices to be delivered and then reads a log filled on the other thread. The volume test
 * leaves the list out, makes audioDevice objects straight from host IDs and compares them with the
 * host's own values.
 */
#include "recorder/engine/audioDeviceList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/coreaudio/AudioBackend.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/simHost.h"

namespace recorder {
namespace {

using test::simDevice;

// Keeps the order of the list, so one comparison checks both the order and the numbering.
std::vector<std::string> nickNames(const std::vector<audioDeviceList::deviceRef>& devices, bool input) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(input ? d->inputNickName : d->outputNickName);
  return out;
}

TEST(audioDeviceListTest, NicknamesNumberSameNamedDevicesAndVirtualDevicesStayOut) {
  sim::HostDescription host;
  host.devices = {simDevice(kVirtualMicName, "vmic", 2, 0),  // input only: not a usable virtual mic
                  simDevice("Headset", "h1", 1, 0),
                  simDevice("Phone", "p-out", 0, 2),
                  simDevice("Headset", "h2", 1, 0),
                  simDevice("Phone", "p-both", 1, 2),
                  simDevice(kVirtualSpeakerName, "vspk", 2, 2),
                  simDevice("Headset", "h3", 2, 0)};
  sim::SimAudioHost::install(host);
  audioDeviceList* list = audioDeviceList::getInstance(nullptr, nullptr);

  std::vector<audioDeviceList::deviceRef> inputs, outputs;
  ASSERT_EQ(list->getInputDeviceList(inputs), 0);
  ASSERT_EQ(list->getOutputDeviceList(outputs), 0);
  // Numbers follow host order and are counted per direction: p-both is the first Phone with
  // inputs, so it is plain "Phone" here, but the second with outputs, so it is "Phone #2" below.
  EXPECT_EQ(nickNames(inputs, true), (std::vector<std::string>{"Headset", "Headset #2", "Phone", "Headset #3"}));
  EXPECT_EQ(nickNames(outputs, false), (std::vector<std::string>{"Phone", "Phone #2"}));

  // One object for a device with both directions, in both lists.
  EXPECT_EQ(list->getInputDeviceByUID("p-both"), list->getOutputDeviceByNickName("Phone #2"));
  EXPECT_EQ(list->getInputDeviceByNickName("Headset #3")->uid, "h3");
  // This device has two input channels, yet the lookup misses it because the virtual devices are
  // kept out of the lists.
  EXPECT_FALSE(list->getInputDeviceByUID("vspk"));
  EXPECT_FALSE(list->getInputDeviceByUID("H1"));  // exact, case-sensitive
  EXPECT_EQ(list->getFirstOutputDevice()->uid, "p-out");

  EXPECT_FALSE(audioDeviceList::getVirtualMic());
  const auto speaker = audioDeviceList::getVirtualSpeaker();
  ASSERT_TRUE(speaker);
  EXPECT_EQ(speaker->uid, "vspk");
  EXPECT_TRUE(speaker->inputNickName.empty());
  audioDeviceList::destroyInstance();
}

TEST(audioDeviceListTest, EmptyListsAndUnreadableDevices) {
  sim::HostDescription host;
  host.devices = {simDevice("Out", "out", 0, 2), simDevice("Broken", "broken", 2, 0)};
  auto sim = sim::SimAudioHost::install(host);
  // One unreadable property is enough: the constructor throws for this device, and the list leaves
  // it out without failing as a whole.
  sim->failProperty(*sim->deviceByUID("broken"), coreaudio::kAudioDevicePropertyBufferFrameSize,
                    coreaudio::kAudioHardwareUnspecifiedError);
  audioDeviceList* list = audioDeviceList::getInstance(nullptr, nullptr);

  std::vector<audioDeviceList::deviceRef> devices;
  EXPECT_EQ(list->getInputDeviceList(devices), kNoDevice);
  EXPECT_FALSE(list->getFirstInputDevice());
  // The call adds to the vector it is given. With an entry already there, the same empty input
  // side gives 0 instead of kNoDevice, and the entry stays.
  devices.push_back(list->getFirstOutputDevice());
  EXPECT_EQ(list->getInputDeviceList(devices), 0);
  EXPECT_EQ(devices.size(), 1u);
  EXPECT_THROW(audioDevice(*sim->deviceByUID("broken")), audioDeviceGetInfoException);
  audioDeviceList::destroyInstance();
}

// Written on the notification thread and read by the test, hence the atomics. It must be
// constructed on the test's thread, whose id it takes as the reference.
struct callbackLog {
  std::atomic<int> calls{0};
  std::atomic<bool> onOtherThread{false};
  std::thread::id testThread = std::this_thread::get_id();
};

int32_t recordCall(audioDeviceList*, void* userData) {
  auto* log = static_cast<callbackLog*>(userData);
  // Stored before the count goes up, so whoever sees the new count also sees this call's flag.
  log->onOtherThread = std::this_thread::get_id() != log->testThread;
  ++log->calls;
  return 0;
}

TEST(audioDeviceListTest, AnAddedDeviceReachesTheCallbackOnTheNotificationThread) {
  auto sim = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  callbackLog log;
  audioDeviceList* list = audioDeviceList::getInstance(recordCall, &log);
  EXPECT_EQ(audioDeviceList::getInstance(nullptr, nullptr), list);  // later arguments are ignored

  const auto id = sim->addDevice(simDevice("USB Headset", "usb", 1, 2));
  coreaudio::waitForNotifications();
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_TRUE(log.onOtherThread.load());
  EXPECT_TRUE(list->getInputDeviceByUID("usb"));

  // A notice about another property refreshes nothing.
  sim->renameDevice(id, "Renamed");
  coreaudio::waitForNotifications();
  EXPECT_EQ(log.calls.load(), 1);
  // The host already says "Renamed"; the list still shows the name it read when the device was
  // added.
  EXPECT_EQ(list->getInputDeviceByUID("usb")->name, "USB Headset");

  sim->removeDevice(id);
  coreaudio::waitForNotifications();
  EXPECT_EQ(log.calls.load(), 2);
  EXPECT_FALSE(list->getInputDeviceByUID("usb"));
  audioDeviceList::destroyInstance();
}

TEST(audioDeviceListTest, VolumeAndMute) {
  sim::HostDescription host;
  auto kite = simDevice("kite.2 USB Audio", "kite", 1, 2);
  auto plain = simDevice("Headset", "plain", 2, 2);
  // Channel 0 has no volume control here, while channels 1 and 2 keep theirs; the device below has
  // none on any channel.
  plain.inputChannelsWithoutVolume = {0};
  auto dead = simDevice("No Controls", "dead", 1, 0);
  dead.inputChannelsWithoutVolume = {0, 1};
  host.devices = {kite, plain, dead};
  auto sim = sim::SimAudioHost::install(host);

  audioDevice k(*sim->deviceByUID("kite"));
  // Different values on the two channels show which one the getter really reads.
  ASSERT_EQ(k.setOutputVolume(0.25f, 1), 0);
  ASSERT_EQ(k.setOutputVolume(0.75f, 0), 0);
  float v = 0;
  ASSERT_EQ(k.getCurrentOutputVolume(v, 0), 0);  // the handset is read on channel 1
  EXPECT_FLOAT_EQ(v, 0.25f);
  ASSERT_EQ(k.setInputVolume(0.5f, 0), 0);
  ASSERT_EQ(k.getCurrentInputVolume(v, 5), 0);  // and its input on channel 0
  EXPECT_FLOAT_EQ(v, 0.5f);

  const coreaudio::AudioDeviceID plainID = *sim->deviceByUID("plain");
  audioDevice p(plainID);
  // Setting all channels succeeds when some channel takes the value, even though channel 0 cannot;
  // it fails for "dead", where none can.
  EXPECT_EQ(p.setInputVolume(0.5f, audioDevice::kAllChannels), 0);
  EXPECT_FLOAT_EQ(*sim->volume(plainID, true, 1), 0.5f);
  EXPECT_FLOAT_EQ(*sim->volume(plainID, true, 2), 0.5f);
  EXPECT_NE(p.setInputVolume(0.5f, 0), 0);  // one channel without a control reports it
  EXPECT_NE(audioDevice(*sim->deviceByUID("dead")).setInputVolume(0.5f, audioDevice::kAllChannels), 0);

  EXPECT_FALSE(p.isOutputMute());
  EXPECT_EQ(p.setOutputMute(true), 0);
  EXPECT_TRUE(p.isOutputMute());
  EXPECT_TRUE(*sim->mute(plainID, false, 2));
}

}  // namespace
}  // namespace recorder
