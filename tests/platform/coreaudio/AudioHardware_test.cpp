/*
 * Exercises the property side of the audio API against a simulated host, with no real hardware. A
 * test installs a host under a virtual clock, changes devices or properties either through the
 * host or through the AudioObject calls, and then checks what the other side sees. Listener calls
 * arrive on a separate notification thread, so tests that listen drain it with
 * waitForNotifications before they look at what was recorded. The record is shared between both
 * threads and guarded by its own mutex.
 */
#include "platform/coreaudio/AudioHardware.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"

using namespace coreaudio;
using foundation::Clock;
using kavro::test::simDevice;

namespace {

// Filled on the notification thread and read by the test thread, hence the lock. Threads and
// deviceCounts gain one entry per listener call, while selectors gains one per address, so the
// lengths differ when one call reports several addresses.
struct Heard {
  std::mutex lock;
  std::vector<AudioObjectPropertySelector> selectors;
  std::vector<std::thread::id> threads;
  std::vector<size_t> deviceCounts;
};

// Asks for the device list from inside the callback, which shows what a client would see at that
// moment. The query comes before the lock is taken, so the mutex is not held during a call back
// into the audio API.
OSStatus listener(AudioObjectID, uint32_t count, const AudioObjectPropertyAddress* addresses, void* clientData) {
  auto* heard = static_cast<Heard*>(clientData);
  std::vector<AudioObjectID> devices;
  AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices);
  std::lock_guard<std::mutex> guard(heard->lock);
  for (uint32_t i = 0; i < count; ++i) heard->selectors.push_back(addresses[i].mSelector);
  heard->threads.push_back(std::this_thread::get_id());
  heard->deviceCounts.push_back(devices.size());
  return noErr;
}

}  // namespace

TEST(AudioHardware, DeviceAddedReachesTheListenerOnTheNotificationThread) {
  Clock::useVirtual();
  auto host = sim::SimAudioHost::install();
  Heard heard;
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, listener, &heard),
            noErr);
  const AudioDeviceID added = host->addDevice(simDevice("Headset", 1, 2));
  // Delivery is asynchronous: without this wait the checks below could run before the listener was
  // called.
  waitForNotifications();
  {
    std::lock_guard<std::mutex> guard(heard.lock);
    ASSERT_EQ(heard.threads.size(), 1u);
    EXPECT_NE(heard.threads[0], std::this_thread::get_id());
    EXPECT_EQ(heard.selectors, std::vector<AudioObjectPropertySelector>{kAudioHardwarePropertyDevices});
    EXPECT_EQ(heard.deviceCounts[0], 5u);  // the listener already sees the new device
  }
  // A volume change is another property: the 'dev#' listener stays quiet.
  AudioObjectSetPropertyData(added, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}, 0.5f);
  // Removal names the same object, address, function and client data as the registration. It also
  // has to happen before heard goes out of scope, because the registration holds a pointer to it.
  ASSERT_EQ(AudioObjectRemovePropertyListener(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, listener,
                                              &heard),
            noErr);
  host->removeDevice(added);
  waitForNotifications();
  std::lock_guard<std::mutex> guard(heard.lock);
  // The single entry is still the one from adding the device; neither the volume change nor the
  // removal of the device added another.
  EXPECT_EQ(heard.threads.size(), 1u);
}

TEST(AudioHardware, ChangesNobodyListensToLeaveTheListenedOnesHeard) {
  Clock::useVirtual();
  auto host = sim::SimAudioHost::install();
  const AudioDeviceID id = host->addDevice(simDevice("Headset", 1, 2));
  // The two addresses differ in the channel element alone, so a match that ignored the element
  // would report both.
  const AudioObjectPropertyAddress left{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1};
  const AudioObjectPropertyAddress right{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2};
  Heard heard;
  ASSERT_EQ(AudioObjectAddPropertyListener(id, left, listener, &heard), noErr);
  // Each step sets a new value (0.1, 0.2, 0.3), so every write is a real change. Three steps must
  // give three selectors; hearing the right channel as well would give six.
  for (int step = 1; step <= 3; ++step) {
    ASSERT_EQ(AudioObjectSetPropertyData(id, right, 0.1f * float(step)), noErr);  // nobody listens
    ASSERT_EQ(AudioObjectSetPropertyData(id, left, 0.1f * float(step)), noErr);
  }
  waitForNotifications();
  {
    std::lock_guard<std::mutex> guard(heard.lock);
    EXPECT_EQ(heard.selectors, std::vector<AudioObjectPropertySelector>(3, kAudioDevicePropertyVolumeScalar));
  }
  ASSERT_EQ(AudioObjectRemovePropertyListener(id, left, listener, &heard), noErr);
}

TEST(AudioHardware, DevicePropertiesPerDirectionAndChannel) {
  Clock::useVirtual();
  sim::HostDescription description;
  auto headset = simDevice("Headset", 1, 2);
  // One entry per stream, giving its channel count: 1 + 2 makes the three input channels expected
  // below, replacing the single one passed to simDevice.
  headset.inputStreams = {1, 2};  // two input streams
  headset.outputChannelsWithoutVolume = {0};  // no master volume on the output
  description.devices = {headset, simDevice("Speaker", 0, 2)};
  auto host = sim::SimAudioHost::install(description);
  const AudioDeviceID id = *host->deviceByName("Headset");

  std::string name, uid;
  EXPECT_EQ(AudioObjectGetPropertyData(id, {kAudioObjectPropertyName, kAudioObjectPropertyScopeInput, 0}, name), noErr);
  EXPECT_EQ(name, "Headset");
  EXPECT_EQ(AudioObjectGetPropertyData(id, {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeOutput, 0}, uid),
            noErr);
  EXPECT_EQ(uid, "Headset-uid");
  EXPECT_EQ(deviceChannelCount(id, true), 3u);
  EXPECT_EQ(deviceChannelCount(id, false), 2u);
  uint32_t size = 0;
  EXPECT_EQ(AudioObjectGetPropertyDataSize(id, {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, 0},
                                           size),
            noErr);
  // The list takes 8 bytes ahead of its buffers, then one AudioBuffer per stream. With 16-byte
  // buffers on a 64-bit platform that is 8 + 2 * 16 = 40 bytes.
  EXPECT_EQ(size, 8u + 2 * sizeof(AudioBuffer));

  float volume = 0;
  const AudioObjectPropertyAddress master{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0};
  const AudioObjectPropertyAddress right{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2};
  // Element 0 was described as having no volume, so both reading and writing it report an unknown
  // property, while channel 2 of the same device still accepts a value.
  EXPECT_EQ(AudioObjectGetPropertyData(id, master, volume), kAudioHardwareUnknownPropertyError);
  EXPECT_EQ(AudioObjectSetPropertyData(id, master, 0.3f), kAudioHardwareUnknownPropertyError);
  EXPECT_EQ(AudioObjectSetPropertyData(id, right, 0.3f), noErr);
  EXPECT_EQ(host->volume(id, false, 2), 0.3f);
  // Mute is independent of volume: element 0 takes it although it has no volume control.
  EXPECT_EQ(AudioObjectSetPropertyData(id, {kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0}, uint32_t(1)),
            noErr);
  EXPECT_EQ(host->mute(id, false, 0), true);
  // A uint32_t is as many bytes as the float this property holds, yet it is refused, so the check
  // goes by the value's type and not just by its byte count.
  EXPECT_EQ(AudioObjectSetPropertyData(id, right, uint32_t(1)), kAudioHardwareBadPropertySizeError);

  // Defaults: settable, and only to a device with that direction.
  bool settable = false;
  const AudioObjectPropertyAddress defaultOut{kAudioHardwarePropertyDefaultOutputDevice};
  EXPECT_EQ(AudioObjectIsPropertySettable(kAudioObjectSystemObject, defaultOut, settable), noErr);
  EXPECT_TRUE(settable);
  // The speaker was described with 0 input channels, so it cannot become the default input.
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice},
                                       uint32_t(*host->deviceByName("Speaker"))),
            kAudioHardwareIllegalOperationError);
  // Makes the headset the default output, which the removal at the end depends on to show the
  // default moving.
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, defaultOut, uint32_t(id)), noErr);
  uint32_t current = 0;
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, defaultOut, current), noErr);
  EXPECT_EQ(current, id);

  // A read made to fail, and a device that went away.
  host->failProperty(id, kAudioDevicePropertyDeviceUID, kAudioHardwareUnspecifiedError);
  EXPECT_EQ(AudioObjectGetPropertyData(id, {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeOutput, 0}, uid),
            kAudioHardwareUnspecifiedError);
  // Once the device is gone, its old ID gives a bad-object error even for its name, while the
  // system object goes on answering.
  host->removeDevice(id);
  EXPECT_EQ(AudioObjectGetPropertyData(id, {kAudioObjectPropertyName}, name), kAudioHardwareBadObjectError);
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, defaultOut, current), noErr);
  EXPECT_EQ(current, *host->deviceByName("Speaker"));  // the default moved on
}
