#include "deviceaccess/Private/Sources/HAL/HALRoutines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/deviceaccess/FakeHAL.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"

using namespace coreaudio;
using kavro::test::FakeHAL;
using kavro::test::installFake;
using kavro::test::simDevice;
using vardausb::HALRoutines;

namespace {

// Passed as the isInput argument of the routines; on() turns any nonzero value into the input
// scope.
constexpr uint8_t kOutput = 0, kInput = 1;

// Only the selector is given, so scope and element keep the struct's defaults; this suits
// properties of the system object, which have no direction or channel.
AudioObjectPropertyAddress system(AudioObjectPropertySelector selector) { return {selector}; }
// The channel becomes the address's element, and 0 stands for the device as a whole. A property
// set for channel 1 is therefore not found by a query for channel 0 or 2.
AudioObjectPropertyAddress on(AudioObjectPropertySelector selector, uint8_t isInput, uint32_t channel = 0) {
  return {selector, isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

// Output only, input only, and both.
std::shared_ptr<sim::SimAudioHost> installHost() {
  foundation::Clock::useVirtual();
  sim::HostDescription host;
  // The numbers are input first, then output. The order of the devices matters too, because the
  // list test expects the system to return them in this order.
  host.devices = {simDevice("Speaker", 0, 2), simDevice("Microphone", 1, 0), simDevice("Headset", 1, 2)};
  // Each entry is the channel count of one stream, so the headset has 1 + 2 = 3 input channels in
  // all.
  host.devices[2].inputStreams = {1, 2};  // a second input stream
  return sim::SimAudioHost::install(host);
}

}  // namespace

TEST(HALRoutines, ADefaultTheSystemDoesNotTakeIsReportedNeverAnsweredZero) {
  auto host = installHost();
  const AudioDeviceID speaker = *host->deviceByName("Speaker"), microphone = *host->deviceByName("Microphone"),
                      headset = *host->deviceByName("Headset");
  // The headset has both directions, so it is accepted for either default. The three refused calls
  // after it must not disturb that choice, which the two reads at the end confirm.
  EXPECT_EQ(HALRoutines::setDefaultOutputDevice(headset), noErr);
  EXPECT_EQ(HALRoutines::setDefaultInputDevice(headset), noErr);
  EXPECT_NE(HALRoutines::setDefaultInputDevice(speaker), noErr) << "a device without input";
  EXPECT_NE(HALRoutines::setDefaultOutputDevice(microphone), noErr) << "a device without output";
  EXPECT_NE(HALRoutines::setDefaultSystemOutputDevice(microphone), noErr);
  AudioDeviceID device = 0;
  ASSERT_EQ(HALRoutines::getDefaultInputDevice(&device), noErr);
  EXPECT_EQ(device, headset);
  ASSERT_EQ(HALRoutines::getDefaultOutputDevice(&device), noErr);
  EXPECT_EQ(device, headset);

  // A system whose defaults cannot be written at all, and one that lacks the property.
  auto fake = installFake();
  // Without a fourth argument of true the property can be read but not written, so the setter gets
  // an illegal-operation status. The input default is not set at all, which is why the same kind
  // of call further down gets unknown-property instead.
  fake->set(kAudioObjectSystemObject, system(kAudioHardwarePropertyDefaultOutputDevice), uint32_t(7));
  EXPECT_EQ(HALRoutines::setDefaultOutputDevice(9), kAudioHardwareIllegalOperationError);
  // Read straight from the fake rather than through HALRoutines, so the check does not lean on the
  // getter.
  EXPECT_EQ(std::get<uint32_t>(fake->value(kAudioObjectSystemObject, system(kAudioHardwarePropertyDefaultOutputDevice))),
            7u);
  EXPECT_EQ(HALRoutines::setDefaultInputDevice(9), kAudioHardwareUnknownPropertyError);
  device = 42;
  EXPECT_EQ(HALRoutines::getDefaultInputDevice(&device), kAudioHardwareUnknownPropertyError);
  EXPECT_EQ(device, 42u) << "nothing is stored on failure";
}

TEST(HALRoutines, DeviceListsFollowWhatWasReadAndTheDirection) {
  auto host = installHost();
  const AudioDeviceID speaker = *host->deviceByName("Speaker"), microphone = *host->deviceByName("Microphone"),
                      headset = *host->deviceByName("Headset");
  std::vector<AudioDeviceID> all;
  // No list can have -1 entries, so a 3 afterwards proves that the count was stored.
  int16_t count = -1;
  ASSERT_EQ(HALRoutines::getAudioDevices(&all, &count), noErr);
  EXPECT_EQ(all, (std::vector<AudioDeviceID>{speaker, microphone, headset}));
  EXPECT_EQ(count, 3);
  // This overload takes a direction and returns the list itself. The headset shows up in both
  // directions, while the speaker and the microphone each show up in one.
  EXPECT_EQ(HALRoutines::getAudioDevices(kInput), (std::vector<AudioDeviceID>{microphone, headset}));
  EXPECT_EQ(HALRoutines::getAudioDevices(kOutput), (std::vector<AudioDeviceID>{speaker, headset}));
  // The argument is the number of devices the caller already knows of. With three present, 3 means
  // no growth and 2 means growth; equal counts must not be taken as a change.
  EXPECT_FALSE(HALRoutines::hasDeviceListGrown(3));
  EXPECT_TRUE(HALRoutines::hasDeviceListGrown(2));
  uint32_t channels = 0;
  ASSERT_EQ(HALRoutines::getTotalChannels(headset, &channels, kInput), noErr);
  EXPECT_EQ(channels, 3u) << "both input streams";
  // A direction without streams is a successful answer of zero channels, not an error. The 3 left
  // over from the headset must be overwritten.
  ASSERT_EQ(HALRoutines::getTotalChannels(speaker, &channels, kInput), noErr);
  EXPECT_EQ(channels, 0u);

  // A device that arrives between the size query and the read is counted.
  auto fake = installFake();
  const auto devices = system(kAudioHardwarePropertyDevices);
  fake->set(kAudioObjectSystemObject, devices, std::vector<AudioObjectID>{100, 101});
  // Makes the hook act once: exchange returns the previous value, so only the first read of the
  // device list swaps in the longer one. The hook holds references to this flag and to the address
  // above, so both must stay alive while the fake can still call it.
  std::atomic<bool> grown{false};
  fake->afterRead([&](AudioObjectID, const AudioObjectPropertyAddress& a) {
    if (a.mSelector == kAudioHardwarePropertyDevices && !grown.exchange(true))
      fake->set(kAudioObjectSystemObject, devices, std::vector<AudioObjectID>{100, 101, 102});
  });
  // The first query sees two devices, and the hook then makes it three. Both the list and the
  // count have to follow the later read; a count kept from the first query would be 2 here.
  ASSERT_EQ(HALRoutines::getAudioDevices(&all, &count), noErr);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(count, 3);
  // Without a list: the count stays as the caller left it.
  auto empty = installFake();
  // The vector still holds the three devices of the previous call, so finding it empty below shows
  // that a failed call clears the list even though it leaves the count alone.
  count = 5;
  EXPECT_NE(HALRoutines::getAudioDevices(&all, &count), noErr);
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(all.empty());
}

TEST(HALRoutines, NamesKeepToTheCallersBuffer) {
  auto host = installHost();
  const AudioDeviceID headset = *host->deviceByName("Headset"), microphone = *host->deviceByName("Microphone");
  std::string uid;
  ASSERT_EQ(HALRoutines::getDeviceGUID(headset, kInput, &uid), noErr);
  EXPECT_EQ(uid, "Headset-uid");
  char name[8];
  // The filler makes any write beyond the stated length visible.
  std::memset(name, '#', sizeof name);
  // The buffer has 8 bytes but the call is told 5, which leaves room for four characters and the
  // terminating zero: "Headset" becomes "Head" in bytes 0 to 4, and byte 5 must still hold the
  // filler.
  ASSERT_EQ(HALRoutines::getDeviceName(headset, name, 5), noErr);
  EXPECT_STREQ(name, "Head");
  EXPECT_EQ(name[5], '#') << "nothing written past the buffer";
  // With all 8 bytes on offer the ten letters of "Microphone" are cut to seven plus the
  // terminator, so a long name is shortened without an error.
  ASSERT_EQ(HALRoutines::getDeviceName(microphone, name, sizeof name), noErr);
  EXPECT_STREQ(name, "Microph");
  EXPECT_NE(HALRoutines::getDeviceGUID(999, kInput, &uid), noErr);

  auto fake = installFake();
  // The property exists on the output side only. A query on the input side therefore fails, and
  // isDeviceAlive turns that failure into 0, so callers cannot tell a dead device from one that
  // could not be asked.
  fake->set(100, on(kAudioDevicePropertyDeviceIsAlive, kOutput), uint32_t(1));
  fake->set(101, on(kAudioDevicePropertyDeviceIsAlive, kOutput), uint32_t(0));
  EXPECT_EQ(HALRoutines::isDeviceAlive(100, kOutput), 1);
  EXPECT_EQ(HALRoutines::isDeviceAlive(101, kOutput), 0);
  EXPECT_EQ(HALRoutines::isDeviceAlive(100, kInput), 0) << "cannot be asked";
}

TEST(HALRoutines, ChannelPropertiesAreReadAndWrittenWhereTheDeviceHasThem) {
  auto fake = installFake();
  const AudioDeviceID d = 100;
  // The last argument, true, makes a property writable. The ranges and the jack state are set
  // without it and stay read-only, which the flag table further down relies on for the jack.
  fake->set(d, on(kAudioDevicePropertyVolumeScalar, kOutput, 1), 0.25f, true);
  fake->set(d, on(kAudioDevicePropertyVolumeDecibels, kInput, 0), -12.0f, true);
  fake->set(d, on(kAudioDevicePropertyVolumeRangeDecibels, kInput, 0), AudioValueRange{-40, 6});
  fake->set(d, on(kAudioDevicePropertyVolumeDecibels, kInput, 1), -3.0f, true);  // no range
  fake->set(d, on(kAudioDevicePropertyMute, kOutput, 0), uint32_t(0), true);
  fake->set(d, on(kAudioDevicePropertyPlayThru, kInput, 0), uint32_t(1), true);
  fake->set(d, on(kAudioDevicePropertyPlayThruVolumeDecibels, kInput, 0), -20.0f, true);
  fake->set(d, on(kAudioDevicePropertyPlayThruVolumeRangeDecibels, kInput, 0), AudioValueRange{-60, 0});
  fake->set(d, on(kAudioDevicePropertyJackIsConnected, kOutput, 0), uint32_t(1));

  float volume = 0;
  ASSERT_EQ(HALRoutines::setVolume(d, 1, 0.75f, kOutput), noErr);
  ASSERT_EQ(HALRoutines::getVolume(d, 1, &volume, kOutput), noErr);
  EXPECT_EQ(volume, 0.75f);
  // Channel 1 has a volume and channel 2 has none, so the status must come from the channel asked
  // for and not from a neighbour.
  EXPECT_NE(HALRoutines::getVolume(d, 2, &volume, kOutput), noErr) << "a channel without a volume";

  float decibel = 0;
  // Both limits start at 1, which is neither end of any range set above, so a limit that was not
  // filled in shows up.
  double minimum = 1, maximum = 1;
  ASSERT_EQ(HALRoutines::setDecibel(d, 0, -6.0f, kInput), noErr);
  ASSERT_EQ(HALRoutines::getDecibel(d, 0, &decibel, &minimum, &maximum, kInput), noErr);
  EXPECT_EQ(decibel, -6.0f);
  EXPECT_EQ(minimum, -40);
  EXPECT_EQ(maximum, 6);
  // Set back to 1 because the previous call stored -40 and 6; otherwise an untouched range could
  // not be told from a stale one.
  minimum = maximum = 1;
  // Channel 1 has a value but no range. The call returns the range's error although the decibel
  // value has already been stored, so a failure here does not mean that every output is unchanged.
  EXPECT_EQ(HALRoutines::getDecibel(d, 1, &decibel, &minimum, &maximum, kInput), kAudioHardwareUnknownPropertyError);
  EXPECT_EQ(decibel, -3.0f) << "the value is filled";
  EXPECT_EQ(minimum, 1) << "the range is left alone";
  ASSERT_EQ(HALRoutines::getPlayThruDecibel(d, 0, &decibel, &minimum, &maximum, kInput), noErr);
  EXPECT_EQ(decibel, -20.0f);
  EXPECT_EQ(minimum, -60);
  // Exactly the lower end of the -60 to 0 range, which must still be accepted.
  ASSERT_EQ(HALRoutines::setPlayThruDecibel(d, 0, -60.0f, kInput), noErr);

  // Mute, play-through and jack share one pair of signatures, so a table of function pointers
  // sends all three through the same checks.
  struct Flag {
    const char* name;
    OSStatus (*set)(AudioDeviceID, uint32_t, int32_t, uint8_t);
    OSStatus (*get)(AudioDeviceID, uint32_t, int32_t*, uint8_t);
    uint8_t isInput;
    bool settable;
  };
  for (const Flag& f : {Flag{"mute", HALRoutines::setMute, HALRoutines::getMute, kOutput, true},
                        Flag{"play-through", HALRoutines::setPlayThruControl, HALRoutines::getPlayThruControl, kInput,
                             true},
                        Flag{"jack", HALRoutines::setJackConnect, HALRoutines::getJackConnect, kOutput, false}}) {
    int32_t before = -1, after = -1;
    ASSERT_EQ(f.get(d, 0, &before, f.isInput), noErr) << f.name;
    // Writes the opposite of the value just read: mute goes from 0 to 1 and play-through from 1 to
    // 0. The write to the jack must fail, and its second read must still give 1.
    EXPECT_EQ(f.set(d, 0, !before, f.isInput) == noErr, f.settable) << f.name;
    ASSERT_EQ(f.get(d, 0, &after, f.isInput), noErr) << f.name;
    EXPECT_EQ(after, f.settable ? !before : before) << f.name;
    // These properties hold 0 or 1, so a 7 that survives proves the failed read on channel 3
    // stored nothing.
    int32_t untouched = 7;
    EXPECT_NE(f.get(d, 3, &untouched, f.isInput), noErr) << f.name;
    EXPECT_EQ(untouched, 7) << f.name;
  }
}

// Data sources and play-through destinations: chosen by id or by their place in the list read.
TEST(HALRoutines, SourcesAreChosenByIdOrByAPlaceInsideTheList) {
  // One row for each family of routines, so both go through identical steps. The byId and byPlace
  // fields differ in their third parameter, a 32-bit id against a 16-bit place.
  struct Kind {
    const char* name;
    AudioObjectPropertySelector current, list, names;
    OSStatus (*byId)(AudioDeviceID, uint32_t, uint32_t, uint8_t);
    OSStatus (*byPlace)(AudioDeviceID, uint32_t, int16_t, uint8_t);
    OSStatus (*sources)(AudioDeviceID, uint32_t, int16_t*, std::vector<uint32_t>*, uint8_t);
    OSStatus (*currentOf)(AudioDeviceID, uint32_t, uint32_t*, uint8_t);
    OSStatus (*nameOf)(AudioDeviceID, uint32_t, uint32_t, std::string*, uint8_t);
  };
  // changeSource and changePlayThruSource are each named twice on purpose: they are overloaded,
  // and the pointer type of the field being filled picks the overload. Changing a field's
  // signature can therefore select another function or stop the code from compiling.
  const Kind kinds[] = {
      {"data sources", kAudioDevicePropertyDataSource, kAudioDevicePropertyDataSources,
       kAudioDevicePropertyDataSourceNameForIDCFString, HALRoutines::changeSource, HALRoutines::changeSource,
       HALRoutines::getSources, HALRoutines::getCurrentSource, HALRoutines::getNameFromSourceType},
      {"play-through destinations", kAudioDevicePropertyPlayThruDestination,
       kAudioDevicePropertyPlayThruDestinations, kAudioDevicePropertyPlayThruDestinationNameForIDCFString,
       HALRoutines::changePlayThruSource, HALRoutines::changePlayThruSource, HALRoutines::getPlayThruSources,
       HALRoutines::getCurrentPlayThruSource, HALRoutines::getNameFromPlayThruSourceType}};
  for (const Kind& k : kinds) {
    auto fake = installFake();
    const AudioDeviceID d = 100;
    fake->set(d, on(k.list, kInput), std::vector<AudioObjectID>{fourCC("imic"), fourCC("line"), fourCC("xtrn")});
    fake->set(d, on(k.current, kInput), (fourCC("imic")), true);
    // Only this one id has a name registered, so the lookup below has to pass the id it was given
    // on to the device.
    fake->translate(d, on(k.names, kInput), fourCC("line"), "Line In");

    int16_t count = 0;
    std::vector<uint32_t> list;
    ASSERT_EQ(k.sources(d, 0, &count, &list, kInput), noErr) << k.name;
    EXPECT_EQ(count, 3) << k.name;
    EXPECT_EQ(list, (std::vector<uint32_t>{fourCC("imic"), fourCC("line"), fourCC("xtrn")})) << k.name;
    std::string name;
    ASSERT_EQ(k.nameOf(d, 0, fourCC("line"), &name, kInput), noErr) << k.name;
    EXPECT_EQ(name, "Line In") << k.name;

    uint32_t current = 0;
    // Places count from zero in the order of the list, so 2 selects the third entry, "xtrn".
    ASSERT_EQ(k.byPlace(d, 0, int16_t(2), kInput), noErr) << k.name;
    ASSERT_EQ(k.currentOf(d, 0, &current, kInput), noErr);
    EXPECT_EQ(current, (fourCC("xtrn"))) << k.name;
    // The values just outside the valid places 0 to 2. Each must be refused with a parameter error
    // and leave the source chosen before, "xtrn", in force.
    for (int16_t outside : {int16_t(-1), int16_t(3)}) {
      EXPECT_EQ(k.byPlace(d, 0, outside, kInput), kAudio_ParamError) << k.name << " " << outside;
      ASSERT_EQ(k.currentOf(d, 0, &current, kInput), noErr);
      EXPECT_EQ(current, (fourCC("xtrn"))) << k.name;
    }
    ASSERT_EQ(k.byId(d, 0, (fourCC("line")), kInput), noErr) << k.name;
    ASSERT_EQ(k.currentOf(d, 0, &current, kInput), noErr);
    EXPECT_EQ(current, (fourCC("line"))) << k.name;

    // A choice the device does not let us change is no failure and changes nothing.
    fake->set(d, on(k.current, kInput), (fourCC("imic")), false);
    // Place 1 would be "line", but the current source is now read-only and stays "imic" although
    // the call reports success. A caller that has to know the outcome must read the current source
    // back.
    EXPECT_EQ(k.byPlace(d, 0, int16_t(1), kInput), noErr) << k.name;
    ASSERT_EQ(k.currentOf(d, 0, &current, kInput), noErr);
    EXPECT_EQ(current, (fourCC("imic"))) << k.name;
    // No list on the output side.
    list = {1};
    // Stale contents on purpose: when the list cannot be read, both the count and the vector are
    // reset. That differs from getAudioDevices, which leaves the count alone on failure.
    count = 9;
    EXPECT_NE(k.sources(d, 0, &count, &list, kOutput), noErr) << k.name;
    EXPECT_EQ(count, 0) << k.name;
    EXPECT_TRUE(list.empty()) << k.name;
  }
}

namespace {
// Filled by hear and read by the test. The lock is there because listeners may be called on a
// thread other than the test's.
struct Heard {
  std::mutex lock;
  std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> calls;
};
// One notification can carry several addresses, so each gets its own entry. clientData must be the
// Heard given at registration, and it has to outlive that registration.
OSStatus hear(AudioObjectID object, uint32_t count, const AudioObjectPropertyAddress* addresses, void* clientData) {
  auto* heard = static_cast<Heard*>(clientData);
  std::lock_guard lock(heard->lock);
  for (uint32_t i = 0; i < count; ++i) heard->calls.emplace_back(object, addresses[i].mSelector);
  return noErr;
}
}  // namespace

TEST(HALRoutines, ListenersHearDevicesStreamsAndTheSystem) {
  auto fake = installFake();
  const AudioDeviceID d = 100;
  // Two streams, so that a listener added through the device has to reach more than the first one.
  fake->set(d, on(kAudioDevicePropertyStreams, kOutput), std::vector<AudioObjectID>{200, 201});
  for (AudioObjectID stream : {200u, 201u})
    fake->set(stream, {kAudioDevicePropertyNominalSampleRate}, 48000.0, true);
  fake->set(d, on(kAudioDevicePropertyVolumeScalar, kInput, 2), 1.0f, true);
  fake->set(kAudioObjectSystemObject, system(kAudioHardwarePropertyDefaultInputDevice), uint32_t(d), true);

  Heard heard;
  // Neither a channel nor a direction is passed, yet the only volume on this device is on input
  // channel 2, so the registration has to cover channels and sections by itself.
  ASSERT_EQ(HALRoutines::addDeviceListeners(d, kAudioDevicePropertyVolumeScalar, hear, &heard), noErr);
  ASSERT_EQ(HALRoutines::addStreamListeners(d, kAudioDevicePropertyNominalSampleRate, kOutput, hear, &heard), noErr);
  ASSERT_EQ(HALRoutines::addHardwareListeners(kAudioHardwarePropertyDefaultInputDevice, hear, &heard), noErr);
  EXPECT_EQ(HALRoutines::addStreamListeners(d, kAudioDevicePropertyNominalSampleRate, kInput, hear, &heard),
            kAudioHardwareUnknownPropertyError)
      << "no input streams: the stream list's status";

  // Makes one change for each kind of listener, in the order the expected log lists them, and then
  // waits, because a log read before delivery would be incomplete.
  auto change = [&] {
    HALRoutines::setVolume(d, 2, 0.5f, kInput);  // any channel, any section
    AudioObjectSetPropertyData(201, {kAudioDevicePropertyNominalSampleRate}, 44100.0);
    // The default is already this device; writing the same value still has to produce a
    // notification.
    HALRoutines::setDefaultInputDevice(d);
    waitForNotifications();
  };
  change();
  {
    // Held only inside this block. If it were still held during the next change(), hear could not
    // take it while the test waits for the notifications to finish.
    std::lock_guard lock(heard.lock);
    EXPECT_EQ(heard.calls, (std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>>{
                               {d, kAudioDevicePropertyVolumeScalar},
                               {201, kAudioDevicePropertyNominalSampleRate},
                               {kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice}}));
    heard.calls.clear();
  }
  // Each removal repeats the selector, function and client data of its registration, since
  // together they identify the listener. The same three changes made afterwards must then leave
  // the cleared log empty.
  EXPECT_EQ(HALRoutines::removeDeviceListeners(d, kAudioDevicePropertyVolumeScalar, hear, &heard), noErr);
  EXPECT_EQ(HALRoutines::removeStreamListeners(d, kAudioDevicePropertyNominalSampleRate, kOutput, hear, &heard), noErr);
  EXPECT_EQ(HALRoutines::removeHardwareListeners(kAudioHardwarePropertyDefaultInputDevice, hear, &heard), noErr);
  change();
  std::lock_guard lock(heard.lock);
  EXPECT_TRUE(heard.calls.empty());
}
