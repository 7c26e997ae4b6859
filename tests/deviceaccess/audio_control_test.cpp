/*
 * Checks how AudioControl finds a handset's audio device and how it changes volume, mute and
 * play-through. The lookup tests work on simulated hardware: a location leads through the registry
 * to an audio engine's unique ID, and that ID leads to a device of the simulated audio host. The
 * level tests put a FakeHAL in place as the audio backend, give it the properties a call needs,
 * make the call and read the result back from the fake. Clock, registry and backend are reached
 * without an instance, so each test sets up what it uses before it calls AudioControl.
 */
#include "deviceaccess/Private/Sources/AudioControl/AudioControl.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/sim/iokit/UsbAudio.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "tests/deviceaccess/FakeHAL.h"

// fontconfig loses a few bytes while it parses its configuration files (the handset model draws
// its characters with a font); the leak checker of the sanitizer build looks past them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using namespace coreaudio;
using displayhandset::DisplayHandset;
using foundation::Value;
using kavro::test::FakeHAL;
using kavro::test::installFake;
using sim::SimulatedRegistry;
using vardausb::AudioControl;

TEST(AudioControl, ALocationLeadsToTheHandsetsOwnAudioDevices) {
  foundation::Clock::useVirtual();
  auto host = sim::SimAudioHost::install();
  auto first = DisplayHandset::plug({.locationID = 0x1A200000});
  // This handset is given an audio name of its own, while the expected UID below is built from the
  // product name and the location.
  auto second = DisplayHandset::plug({.locationID = 0x1A300000, .audioName = "kite.2 "});
  ASSERT_TRUE(first->audioDevice() && second->audioDevice());

  for (const auto* handset : {first.get(), second.get()}) {
    const Value location(int64_t(handset->locationID()));
    const std::string uid = DisplayHandset::audioDeviceUID(handset->productName(), handset->locationID());
    for (bool input : {true, false}) {
      EXPECT_EQ(AudioControl::getAudioGUIDWithLocation(location, input), uid) << handset->audioDeviceName();
      EXPECT_EQ(AudioControl::getAudioDeviceIDWithGUID(uid, input), *handset->audioDevice());
      EXPECT_EQ(AudioControl::getAudioDeviceIDWithLocationID(location, input), *handset->audioDevice());
    }
  }
  const Value elsewhere(int64_t(0x1A400000));
  // A failed lookup has two forms: no value where a GUID is asked for, and device 0 where a device
  // ID is. A missing GUID passed on to the second step also ends as device 0.
  EXPECT_EQ(AudioControl::getAudioGUIDWithLocation(elsewhere, true), std::nullopt);
  EXPECT_EQ(AudioControl::getAudioDeviceIDWithLocationID(elsewhere, false), 0u);
  EXPECT_EQ(AudioControl::getAudioDeviceIDWithGUID(std::nullopt, false), 0u);
  // The built-in output has no input side.
  const auto builtIn = host->deviceByName("Built-in Output");
  ASSERT_TRUE(builtIn);
  std::string builtInUID;
  ASSERT_EQ(vardausb::HALRoutines::getDeviceGUID(*builtIn, 0, &builtInUID), noErr);
  EXPECT_EQ(AudioControl::getAudioDeviceIDWithGUID(builtInUID, false), *builtIn);
  EXPECT_EQ(AudioControl::getAudioDeviceIDWithGUID(builtInUID, true), 0u);

  // Unplugged, the handset's location leads nowhere.
  first->unplug();
  EXPECT_EQ(AudioControl::getAudioGUIDWithLocation(Value(int64_t(0x1A200000)), true), std::nullopt);
}

// How the registry is walked: the engine's stream directions, its parent's exact class, and the
// first engine in registry order ending the search.
TEST(AudioControl, TheRegistryWalkTakesTheFirstEngineOfTheDirectionAtTheLocation) {
  foundation::Clock::useVirtual();
  auto usb = SimulatedRegistry::addService("IOUSBDevice", {{"LocationID", int64_t(0x500)}});
  sim::plugUsbAudio(usb, {0x500, "speaker-only", 0, 1});
  // An interface of a class derived from the USB interface class does not count.
  auto kin = SimulatedRegistry::addService("IOUSBInterfaceKin", {{"locationID", int64_t(0x600)}}, usb,
                                           {"IOUSBInterface"});
  // This engine has a unique ID and an input stream, so the class of its parent is all that keeps
  // it from being found at 0x600.
  auto kinEngine = SimulatedRegistry::addService("IOAudioEngine", {{"IOAudioEngineGlobalUniqueID", "kin"}}, kin);
  SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(1)}}, kinEngine);
  // Two engines at one location: the first, without a unique id, ends the search.
  auto shared = SimulatedRegistry::addService("IOUSBInterface", {{"locationID", int64_t(0x700)}}, usb);
  // With an input stream but no unique ID, this engine ends an input search at 0x700 with no
  // result, although the later engine would fit. An output search passes over it, since it has no
  // stream of direction 0, and reaches "later".
  auto silent = SimulatedRegistry::addService("IOAudioEngine", {}, shared);
  SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(1)}}, silent);
  auto later = SimulatedRegistry::addService("IOAudioEngine", {{"IOAudioEngineGlobalUniqueID", "later"}}, shared);
  SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(1)}}, later);
  SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(0)}}, later);

  struct Case {
    int64_t location;
    bool input;
    std::optional<std::string> guid;
  };
  for (const Case& c : {Case{0x500, false, "speaker-only"}, Case{0x500, true, std::nullopt},
                        Case{0x600, true, std::nullopt}, Case{0x700, true, std::nullopt},
                        Case{0x700, false, "later"}}) {
    EXPECT_EQ(AudioControl::getAudioGUIDWithLocation(Value(c.location), c.input), c.guid)
        << std::hex << c.location << (c.input ? " input" : " output");
  }
  SimulatedRegistry::unplug(usb);
}

namespace {

constexpr AudioDeviceID kDevice = 100;

AudioObjectPropertyAddress out(AudioObjectPropertySelector selector, uint32_t channel = 0) {
  return {selector, kAudioObjectPropertyScopeOutput, channel};
}

// The level may be written but the range may not: FakeHAL answers a write to the range with an
// illegal operation error.
void giveDecibels(FakeHAL& fake, uint32_t channel, float value, AudioValueRange range) {
  fake.set(kDevice, out(kAudioDevicePropertyVolumeDecibels, channel), value, true);
  fake.set(kDevice, out(kAudioDevicePropertyVolumeRangeDecibels, channel), range);
}

// Throws if the test never gave this channel a level, since both the fake's lookup and std::get
// are checked.
float decibels(FakeHAL& fake, uint32_t channel) {
  return std::get<float>(fake.value(kDevice, out(kAudioDevicePropertyVolumeDecibels, channel)));
}

}  // namespace

TEST(AudioControl, VolumeStepsAreFifthsOfTheDecibelRangeAndStopAtItsEnds) {
  struct Case {
    float from;
    bool up;
    float to;
  };
  // Range -40 to 0 dB: a step is 8 dB.
  for (const Case& c : {Case{-40, true, -32}, Case{-33, true, -25}, Case{-8, true, 0}, Case{-5, true, 0},
                        Case{0, true, 0}, Case{0, false, -8}, Case{-32, false, -40}, Case{-35, false, -40},
                        Case{-40, false, -40}}) {
    // A step counts from the current level and is then held to the range: -33 goes up to -25, -5
    // would reach 3 and stops at 0, and -35 would reach -43 and stops at -40.
    auto fake = installFake();
    giveDecibels(*fake, 0, c.from, {-40, 0});
    AudioControl::volumeControl(kDevice, c.up, false);
    EXPECT_EQ(decibels(*fake, 0), c.to) << c.from << (c.up ? " up" : " down");
  }

  // Without a master control, each channel steps within its own range.
  auto fake = installFake();
  // Channel 0 gets no decibel properties in this fake, so the call has to fall back on the two
  // channels of the stream configuration.
  fake->set(kDevice, out(kAudioDevicePropertyStreamConfiguration), StreamConfiguration{{2}});
  giveDecibels(*fake, 1, -20, {-40, 0});
  // Both ranges span 40 dB, so both channels move by 8, from -20 to -12, although the ranges end
  // at different levels.
  giveDecibels(*fake, 2, -20, {-30, 10});
  AudioControl::volumeControl(kDevice, true, false);
  EXPECT_EQ(decibels(*fake, 1), -12);
  EXPECT_EQ(decibels(*fake, 2), -12);

  // The scalar step, which the volume step does not use.
  for (auto [from, up, to] : {std::tuple{0.9f, true, 1.0f}, std::tuple{0.1f, false, 0.0f}, std::tuple{0.5f, true, 0.7f}}) {
    // The scalar step is 0.2, held between 0 and 1: 0.5 becomes 0.7, while 0.9 and 0.1 stop at the
    // ends.
    fake->set(kDevice, out(kAudioDevicePropertyVolumeScalar, 1), from, true);
    ASSERT_EQ(AudioControl::adjustVolume(kDevice, 1, up, false), noErr);
    EXPECT_FLOAT_EQ(std::get<float>(fake->value(kDevice, out(kAudioDevicePropertyVolumeScalar, 1))), to);
  }
  // Channel 3 has no scalar volume, so the fake reports an unknown property and the error comes
  // back to the caller.
  EXPECT_NE(AudioControl::adjustVolume(kDevice, 3, true, false), noErr);
}

TEST(AudioControl, MuteAndPlayThroughOfTheMasterChannel) {
  auto fake = installFake();
  fake->set(kDevice, out(kAudioDevicePropertyMute), uint32_t(0), true);
  EXPECT_TRUE(AudioControl::setMute(kDevice, true, false));
  // The fake refuses a value of another type than the one it holds, so the mute has to be written
  // as a uint32_t.
  EXPECT_EQ(std::get<uint32_t>(fake->value(kDevice, out(kAudioDevicePropertyMute))), 1u);
  // Mute was given in the output scope alone, so the same call for the input side finds no
  // property and returns false.
  EXPECT_FALSE(AudioControl::setMute(kDevice, true, true)) << "no input mute";

  fake->set(kDevice, out(kAudioDevicePropertyPlayThru), uint32_t(1), true);
  fake->set(kDevice, out(kAudioDevicePropertyPlayThruVolumeDecibels), -10.0f, true);
  // The lowest level comes from the minimum of this range, which takes the play-through volume
  // from -10 to -50.
  fake->set(kDevice, out(kAudioDevicePropertyPlayThruVolumeRangeDecibels), AudioValueRange{-50, 0});
  AudioControl::muteMasterChannelMixer(kDevice, false);
  AudioControl::setMixerDecibelLowest(kDevice, false);
  EXPECT_EQ(std::get<uint32_t>(fake->value(kDevice, out(kAudioDevicePropertyPlayThru))), 0u);
  EXPECT_EQ(std::get<float>(fake->value(kDevice, out(kAudioDevicePropertyPlayThruVolumeDecibels))), -50.0f);
}
