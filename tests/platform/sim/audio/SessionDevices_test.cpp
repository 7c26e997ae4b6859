// The simulated host is one machine for the login session: what one process plugs in, names,
// sets or unplugs, the others see and hear of.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/Loopback.h"
#include "platform/sim/audio/SessionDevices.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace coreaudio;
using foundation::seconds;

namespace {

// The system object's notices this process hears, by selector.
struct SystemNotices {
  SystemNotices() {
    AudioObjectAddPropertyListener(kAudioObjectSystemObject,
                                   {kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                                    kAudioObjectPropertyElementWildcard},
                                   &SystemNotices::heard, this);
  }
  ~SystemNotices() {
    AudioObjectRemovePropertyListener(kAudioObjectSystemObject,
                                      {kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                                       kAudioObjectPropertyElementWildcard},
                                      &SystemNotices::heard, this);
  }
  static OSStatus heard(AudioObjectID, uint32_t n, const AudioObjectPropertyAddress* addresses, void* self) {
    auto& notices = *static_cast<SystemNotices*>(self);
    std::lock_guard<std::mutex> guard(notices.lock);
    for (uint32_t i = 0; i < n; ++i) notices.selectors.push_back(addresses[i].mSelector);
    return noErr;
  }
  size_t count(AudioObjectPropertySelector selector) {
    std::lock_guard<std::mutex> guard(lock);
    return size_t(std::count(selectors.begin(), selectors.end(), selector));
  }
  std::mutex lock;
  std::vector<AudioObjectPropertySelector> selectors;
};

template <class T>
T read(AudioObjectID object, AudioObjectPropertyAddress address) {
  T value{};
  EXPECT_EQ(AudioObjectGetPropertyData(object, address, value), noErr);
  return value;
}

}  // namespace

// Another process plugs a handset in, sets its controls and makes it the default input; this
// process hears each change and reads the device as the other process described it. When the
// other process unplugs it, or is killed and so cannot, it is gone here too (heard as a change of
// the device list) and the default input falls back.
TEST(SessionDevices, WhatOneProcessPlugsInEveryProcessSeesAndHears) {
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  struct Case {
    const char* ending;
    bool killed;
  };
  for (const Case& c : {Case{"unplugged as the process ends", false}, Case{"the process killed", true}}) {
    SCOPED_TRACE(c.ending);
    SystemNotices notices;
    const std::string ready = (kavro::test::TestEnvironment::home() / (c.killed ? "ready-killed" : "ready")).string();
    kavro::test::ChildProcess probe({LOOPBACK_PROBE, "plug", ready});
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(kavro::test::waitFor([&] { return std::filesystem::exists(ready); }, seconds(20)));
    // The probe's last change (the default input) heard: its plugging in has been heard before it.
    ASSERT_TRUE(kavro::test::waitFor(
        [&] { return notices.count(kAudioHardwarePropertyDevices) && notices.count(kAudioHardwarePropertyDefaultInputDevice); },
        seconds(20)));

    const auto phone = host->deviceByUID("probe-phone");
    ASSERT_TRUE(phone);
    EXPECT_EQ(read<std::vector<AudioObjectID>>(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}).back(), *phone);
    EXPECT_EQ(read<std::string>(*phone, {kAudioObjectPropertyName}), "Probe Phone");
    EXPECT_EQ(deviceChannelCount(*phone, true), 1u);
    EXPECT_EQ(deviceChannelCount(*phone, false), 2u);
    EXPECT_EQ(read<float>(*phone, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}), 0.25f);
    EXPECT_EQ(read<float>(*phone, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2}), 1.0f);
    EXPECT_EQ(read<uint32_t>(*phone, {kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, 0}), 1u);
    EXPECT_EQ(read<uint32_t>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}), *phone);

    const size_t listed = notices.count(kAudioHardwarePropertyDevices);
    if (c.killed) {
      kill(probe.pid(), SIGKILL);
      probe.wait();
    } else {
      EXPECT_EQ(probe.terminate(), 0);
    }
    ASSERT_TRUE(kavro::test::waitFor(
        [&] { return notices.count(kAudioHardwarePropertyDevices) > listed && !host->deviceByUID("probe-phone"); },
        seconds(20)));
    EXPECT_EQ(read<uint32_t>(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}),
              *host->deviceByUID("KAVROVirtualMicrophone"));
  }
}

// The segments of a session whose processes were all killed (its host table and a loopback ring)
// are removed when a host is next opened; those of a living session stay.
TEST(SessionDevices, SegmentsOfAGoneSessionAreRemoved) {
  const std::string ownSession = std::getenv("KAVRO_SESSION");
  const std::string goneSession = ownSession + "-gone";
  const auto home = kavro::test::TestEnvironment::home();
  setenv("KAVRO_SESSION", goneSession.c_str(), 1);
  const std::string goneTable = sim::SessionDevices::sharedMemoryName();
  const std::string goneRing = sim::SharedLoopback::sharedMemoryName("KAVROVirtualSpeaker");
  kavro::test::ChildProcess plugger({LOOPBACK_PROBE, "plug", (home / "ready-plug").string()});
  kavro::test::ChildProcess hog({LOOPBACK_PROBE, "hog", (home / "ready-hog").string()});
  setenv("KAVRO_SESSION", ownSession.c_str(), 1);
  ASSERT_TRUE(kavro::test::waitFor(
      [&] { return std::filesystem::exists(home / "ready-plug") && std::filesystem::exists(home / "ready-hog"); },
      seconds(20)));
  auto segment = [](const std::string& name) { return std::filesystem::path("/dev/shm") / name.substr(1); };
  for (auto* child : {&plugger, &hog}) {
    kill(child->pid(), SIGKILL);
    child->wait();
  }
  ASSERT_TRUE(std::filesystem::exists(segment(goneTable)));
  ASSERT_TRUE(std::filesystem::exists(segment(goneRing)));
  // Left a minute ago (a segment that young might still be in the making).
  for (const std::string& name : {goneTable, goneRing}) {
    const timespec aMinuteAgo[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, segment(name).c_str(), aMinuteAgo, 0), 0);
  }

  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  EXPECT_FALSE(std::filesystem::exists(segment(goneTable)));
  EXPECT_FALSE(std::filesystem::exists(segment(goneRing)));
  EXPECT_TRUE(std::filesystem::exists(segment(sim::SessionDevices::sharedMemoryName())));
}

// A new host for the session replaces the one it had; a device that cannot be held is refused.
TEST(SessionDevices, ANewHostStartsFromItsDescriptionAndRefusesWhatItCannotHold) {
  auto first = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  first->addDevice(kavro::test::simDevice("Extra", 1, 1));
  auto joined = sim::SimAudioHost::install();  // a program of the session joins the host in use
  EXPECT_TRUE(joined->deviceByName("Extra"));

  sim::HostDescription small;
  small.devices = {kavro::test::simDevice("Only", 1, 1)};
  auto second = sim::SimAudioHost::install(small);
  EXPECT_EQ(second->devices().size(), 1u);
  EXPECT_FALSE(second->deviceByName("Extra"));

  auto tooLong = kavro::test::simDevice(std::string(sim::SessionDevices::kMaxText + 1, 'n'), 1, 1);
  EXPECT_EQ(second->addDevice(tooLong), kAudioObjectUnknown);
  auto tooWide = kavro::test::simDevice("Wide", sim::SessionDevices::kMaxChannels + 1, 0);
  EXPECT_EQ(second->addDevice(tooWide), kAudioObjectUnknown);
  EXPECT_EQ(second->devices().size(), 1u);
}
