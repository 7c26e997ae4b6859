// The audio stand-in on a real PipeWire daemon (started by each test in a folder of its own, with
// nodes of the test process standing in for a handset's USB microphone and earpiece).
#include "platform/linux/audio/PipeWireHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <cmath>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/linux/audio/VirtualDevices.h"
#include "platform/linux/iokit/UsbAudioJoin.h"
#include "tests/platform/linux/iokit/FakeSysfs.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"

using namespace coreaudio;
using namespace kavro::test;

namespace {

TEST_F(PipeWireTest, DevicesAreTheGraphsAudioNodesWithTheirDirectionsAndWhereTheyAreAttached) {
  TestNode microphone(kMicrophone), earpiece(kEarpiece);
  const AudioDeviceID mic = device(kMicrophone.uid), ear = device(kEarpiece.uid);
  const AudioDeviceID speaker = device(linuxaudio::kVirtualSpeaker.uid);
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  std::vector<AudioObjectID> listed;
  ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, listed), noErr);
  for (AudioDeviceID d : {mic, ear, speaker, virtualMic}) EXPECT_NE(std::find(listed.begin(), listed.end(), d), listed.end());

  struct Expected {
    AudioDeviceID device;
    const char* name;
    uint32_t in, out;
  };
  for (const Expected& e : {Expected{mic, "Kite-2 USB Phone", 1, 0}, Expected{ear, "Kite-2 USB Phone", 0, 2},
                            Expected{speaker, "KAVRO Speaker with tovaCAP", 2, 2},
                            Expected{virtualMic, "KAVRO Microphone with tovaCAP", 2, 2}}) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(text(e.device, kAudioObjectPropertyName), e.name);
    EXPECT_EQ(deviceChannelCount(e.device, true), e.in);
    EXPECT_EQ(deviceChannelCount(e.device, false), e.out);
    double rate = 0;
    AudioObjectGetPropertyData(e.device, {kAudioDevicePropertyNominalSampleRate}, rate);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(number(e.device, kAudioDevicePropertyBufferFrameSize), 1024u);
    AudioStreamBasicDescription format;
    const bool input = e.in > 0;
    ASSERT_EQ(AudioObjectGetPropertyData(e.device,
                                         {kAudioDevicePropertyStreamFormat,
                                          input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0},
                                         format),
              noErr);
    EXPECT_EQ(format.mChannelsPerFrame, input ? e.in : e.out);
    EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsFloat);
  }
  EXPECT_EQ(text(mic, kAudioDevicePropertyDeviceUID), kMicrophone.uid);
  EXPECT_EQ(text(speaker, kAudioDevicePropertyDeviceUID), "KAVROVirtualSpeaker");
  EXPECT_EQ(text(virtualMic, kAudioDevicePropertyDeviceUID), "KAVROVirtualMicrophone");

  // Where the handset's device is attached, for the HID side to find it by its USB parent.
  EXPECT_EQ(text(mic, kAudioDevicePropertyBusPath), "pci-0000:00:14.0-usb-0:2:1.0");
  EXPECT_EQ(number(mic, kAudioDevicePropertySoundCard), 3u);
  EXPECT_EQ(number(mic, kAudioDevicePropertyUSBVendorID), 0x0d8cu);
  EXPECT_EQ(number(mic, kAudioDevicePropertyUSBProductID), 0x0408u);
  EXPECT_EQ(number(mic, kAudioDevicePropertyTransportType), kAudioDeviceTransportTypeUSB);
  EXPECT_EQ(number(speaker, kAudioDevicePropertyTransportType), kAudioDeviceTransportTypeVirtual);
  std::string none;
  EXPECT_EQ(AudioObjectGetPropertyData(ear, {kAudioDevicePropertyBusPath}, none), kAudioHardwareUnknownPropertyError);

  // The virtual devices stay for the session: after this program, and without doubles.
  installBackend(nullptr);
  m_host.reset();
  std::string error;
  auto again = linuxaudio::PipeWireHost::connect(error);
  ASSERT_TRUE(again) << error;
  const std::string nodes = PipeWireDaemon::tool("pw-cli ls Node");
  for (const auto& d : linuxaudio::kVirtualDevices) {
    const std::string name = std::string("node.name = \"") + d.uid + "\"";
    EXPECT_EQ(nodes.find(name), nodes.rfind(name)) << "one " << d.uid << " in\n" << nodes;
    EXPECT_NE(nodes.find(name), std::string::npos);
  }
}

TEST_F(PipeWireTest, ASoundCardOnAUsbDeviceCarriesItsLocationWhereTheHidSideMeetsIt) {
  // The handset at bus 20, port 1 (location 14100000) with its sound card 3.
  FakeSysfs sysfs(TestEnvironment::home() / "sys");
  sysfs.addSoundCard(sysfs.addUsbDevice(20, {1}, 0x0d8c, 0x0408, "Kite-2 USB Phone"), 1, 3, true, true);
  setenv("KAVRO_SYSFS", sysfs.root().c_str(), 1);
  TestNode microphone(kMicrophone);  // api.alsa.card 3
  TestNode other({"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio", true, 2, 500, 0.1, {{"api.alsa.card", "0"}}});
  const std::string uid = "USB:14100000:" + kMicrophone.uid;
  const AudioDeviceID mic = device(uid);
  ASSERT_NE(mic, kAudioObjectUnknown);
  EXPECT_EQ(text(mic, kAudioDevicePropertyDeviceUID), uid);
  EXPECT_EQ(linuxiokit::findUsbAudioDevice(0x14100000, true), uid);
  EXPECT_EQ(linuxiokit::findUsbAudioDevice(0x14100000, false), std::nullopt);
  // A card on no USB device keeps its node's name; the default device is known by that name too.
  const AudioDeviceID builtIn = device("alsa_input.pci-0000_00_1f.3.analog-stereo");
  ASSERT_NE(builtIn, kAudioObjectUnknown);
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, builtIn),
            noErr);
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, mic), noErr);
  EXPECT_NE(PipeWireDaemon::tool("pw-metadata 0 default.configured.audio.source").find(kMicrophone.uid + "\""),
            std::string::npos);
  // Read back once the session manager's metadata brought it: a choice the manager did not take
  // within the set's bound is written there directly and comes back after the set returned.
  EXPECT_TRUE(eventually([&] { return number(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice) == mic; }))
      << number(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice);
  kavro::test::Capture capture(mic);
  EXPECT_FALSE(capture.listen(0.2).empty());
}

TEST_F(PipeWireTest, ProgramsStartingTogetherLeaveOnePairOfVirtualDevices) {
  for (const auto& d : linuxaudio::kVirtualDevices)
    PipeWireDaemon::tool("pw-cli destroy " + std::to_string(m_host->nodeID(device(d.uid))));
  ASSERT_TRUE(eventually([&] { return !m_host->deviceByUID("KAVROVirtualSpeaker") && !m_host->deviceByUID("KAVROVirtualMicrophone"); }));
  std::vector<std::shared_ptr<linuxaudio::PipeWireHost>> hosts(4);
  {
    std::vector<std::thread> programs;
    for (auto& host : hosts)
      programs.emplace_back([&host] {
        std::string error;
        host = linuxaudio::PipeWireHost::connect(error);
      });
    for (auto& program : programs) program.join();
  }
  for (const auto& host : hosts) ASSERT_TRUE(host);
  m_host->sync();
  const std::string nodes = PipeWireDaemon::tool("pw-cli ls Node");
  for (const auto& d : linuxaudio::kVirtualDevices) {
    const std::string name = std::string("node.name = \"") + d.uid + "\"";
    EXPECT_NE(nodes.find(name), std::string::npos) << d.uid;
    EXPECT_EQ(nodes.find(name), nodes.rfind(name)) << "one " << d.uid << " in\n" << nodes;
  }
}

TEST_F(PipeWireTest, ListenersHearDevicesComeAndGoAndDefaultsChangedFromEitherSide) {
  Notices devices(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
  auto microphone = std::make_unique<TestNode>(kMicrophone);
  TestNode earpiece(kEarpiece);
  const AudioDeviceID mic = device(kMicrophone.uid), ear = device(kEarpiece.uid);
  EXPECT_TRUE(eventually([&] { return devices.count >= 2; }));

  // Ours, seen by the desktop.
  Notices output(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice);
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, ear), noErr);
  // The default lives in the session manager's metadata: a choice that the manager did not take
  // within the set's bound is written there directly, and comes back from the manager after the
  // set returned.
  EXPECT_TRUE(eventually([&] { return output.count >= 1; }));
  EXPECT_EQ(number(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), ear);
  EXPECT_EQ(number(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultSystemOutputDevice), ear);
  EXPECT_NE(PipeWireDaemon::tool("pw-metadata 0 default.configured.audio.sink").find(kEarpiece.uid), std::string::npos);
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, ear),
            kAudioHardwareIllegalOperationError);

  // The desktop's, heard here.
  Notices input(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice);
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  PipeWireDaemon::tool("pw-metadata 0 default.audio.source '{\"name\":\"KAVROVirtualMicrophone\"}' Spa:String:JSON");
  EXPECT_TRUE(eventually([&] { return input.count >= 1; }));
  EXPECT_EQ(number(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice), virtualMic);

  // A device that goes is announced and answers no more.
  const int before = devices.count;
  microphone.reset();
  EXPECT_TRUE(eventually([&] { return devices.count > before && !m_host->deviceByUID(kMicrophone.uid); }));
  std::string name;
  EXPECT_EQ(AudioObjectGetPropertyData(mic, {kAudioObjectPropertyName}, name), kAudioHardwareBadObjectError);
}

TEST_F(PipeWireTest, VolumeAndMuteBothWaysInTheCubicScale) {
  TestNode earpiece(kEarpiece), microphone(kMicrophone);
  const AudioDeviceID ear = device(kEarpiece.uid), mic = device(kMicrophone.uid);
  // Running, as a sound card's nodes are, they have their channels' volumes.
  kavro::test::Tone tone(ear, 440, 0.1);
  kavro::test::Capture capture(mic);
  ASSERT_TRUE(eventually([&] { return volume(ear, false, 1) >= 0 && volume(mic, true, 1) >= 0; }));

  // Ours: the scalar is the cube root of the node's linear volume, as the desktop's mixers show it.
  ASSERT_EQ(AudioObjectSetPropertyData(ear, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1}, 0.5f),
            noErr);
  EXPECT_EQ(daemonVolumes(ear), "0.125 1.000 False\n");
  EXPECT_FLOAT_EQ(volume(ear, false, 1), 0.5f);
  EXPECT_FLOAT_EQ(volume(ear, false, 0), 1.0f);  // the master is the loudest channel
  ASSERT_EQ(AudioObjectSetPropertyData(ear, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0}, 0.8f),
            noErr);
  EXPECT_EQ(daemonVolumes(ear), "0.512 0.512 False\n");
  // and the sound follows.
  earpiece.clearReceived();
  const auto later = steadySound([&] { return earpiece.received(); }, [&] { return earpiece.receivedFrames(); }, 2, 0.4,
                                 0.2);
  ASSERT_FALSE(later.empty());
  EXPECT_NEAR(kavro::test::soxStat(later, 2, TestEnvironment::home() / "softer.wav").rms, 0.1 * 0.512 / std::sqrt(2), 0.005);
  float decibels = 0;
  ASSERT_EQ(AudioObjectGetPropertyData(ear, {kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 2},
                                       decibels),
            noErr);
  EXPECT_NEAR(decibels, 20 * std::log10(0.512), 0.01);
  ASSERT_EQ(AudioObjectSetPropertyData(ear, {kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 2},
                                       -20.0f),
            noErr);
  EXPECT_EQ(daemonVolumes(ear), "0.512 0.100 False\n");
  ASSERT_EQ(AudioObjectSetPropertyData(ear, {kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0}, uint32_t(1)),
            noErr);
  EXPECT_EQ(daemonVolumes(ear), "0.512 0.100 True\n");

  // The desktop's, heard here.
  Notices volumes(ear, kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput);
  Notices mutes(ear, kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput);
  PipeWireDaemon::tool("pw-cli set-param " + std::to_string(m_host->nodeID(ear)) +
                       " Props '{ channelVolumes: [ 0.216, 0.216 ], mute: false }'");
  EXPECT_TRUE(eventually([&] { return volumes.count > 0 && mutes.count > 0; }));
  EXPECT_NEAR(volume(ear, false, 2), 0.6f, 1e-4);
  EXPECT_EQ(number(ear, kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 1), 0u);
  // Above full volume (a mixer's 150 %, a value gone wrong): read within the stand-in's range.
  PipeWireDaemon::tool("pw-cli set-param " + std::to_string(m_host->nodeID(ear)) +
                       " Props '{ channelVolumes: [ 3.375, 1e30 ] }'");
  EXPECT_TRUE(eventually([&] { return volume(ear, false, 1) > 0.9f; }));
  for (uint32_t channel : {0u, 1u, 2u}) {
    EXPECT_FLOAT_EQ(volume(ear, false, channel), 1.0f) << channel;
    float decibels = -1;
    AudioObjectGetPropertyData(ear, {kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, channel},
                               decibels);
    EXPECT_FLOAT_EQ(decibels, 0.0f) << channel;
  }

  // A control exists where the node has it: the earpiece's output, the microphone's input.
  EXPECT_LT(volume(ear, true, 0), 0);
  EXPECT_GE(volume(mic, true, 1), 0);
  EXPECT_LT(volume(ear, false, 3), 0);
}

TEST_F(PipeWireTest, CaptureAndPlaybackCarryKnownSignalsAtTheGraphsPace) {
  TestNode microphone(kMicrophone), earpiece(kEarpiece);
  const AudioDeviceID mic = device(kMicrophone.uid), ear = device(kEarpiece.uid);

  kavro::test::Capture capture(mic);
  ASSERT_EQ(capture.status(), noErr);
  const auto heard = capture.listenSteadily(1.0);
  ASSERT_EQ(heard.size(), 48000u);
  EXPECT_GT(kavro::test::energyAt(heard, 1000), 100 * kavro::test::energyAt(heard, 440));
  const auto stat = kavro::test::soxStat(heard, 1, TestEnvironment::home() / "captured.wav");
  EXPECT_NEAR(stat.rms, 0.3 / std::sqrt(2), 0.02);
  EXPECT_NEAR(stat.frequency, 1000, 50);

  kavro::test::Tone tone(ear, 440, 0.25);
  ASSERT_EQ(tone.status(), noErr);
  const auto second = steadySound([&] { return earpiece.received(); }, [&] { return earpiece.receivedFrames(); }, 2,
                                  1.0, 0.3);
  ASSERT_EQ(second.size(), 2 * 48000u);
  for (size_t channel : {0, 1}) {
    EXPECT_GT(kavro::test::energyAt(second, 440, 2, channel), 100 * kavro::test::energyAt(second, 1000, 2, channel));
  }
  const auto playedStat = kavro::test::soxStat(second, 2, TestEnvironment::home() / "played.wav");
  EXPECT_NEAR(playedStat.rms, 0.25 / std::sqrt(2), 0.02);
  EXPECT_NEAR(playedStat.frequency, 440, 30);
}

TEST_F(PipeWireTest, ADeviceGoingAwayDuringCaptureEndsItsCallbacks) {
  auto microphone = std::make_unique<TestNode>(kMicrophone);
  const AudioDeviceID mic = device(kMicrophone.uid);
  Notices alive(mic, kAudioDevicePropertyDeviceIsAlive);
  kavro::test::Capture capture(mic);
  ASSERT_FALSE(capture.listen(0.3).empty());
  microphone.reset();
  EXPECT_TRUE(eventually([&] { return alive.count > 0; }));
  // The stream is not moved to another device: nothing more arrives.
  const size_t frames = capture.frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(capture.frames(), frames + 2048);
  capture.stop();
  uint32_t channels = 0;
  EXPECT_EQ(AudioObjectGetPropertyData(mic, {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput, 0},
                                       channels),
            kAudioHardwareBadObjectError);
}

// The daemon ending (a desktop session closing, a crash) takes every device, route and stream
// with it; the process keeps running and can let go of all of them.
TEST_F(PipeWireTest, TheDaemonGoingAwayTakesItsDevicesAndLeavesTheProcessStanding) {
  TestNode microphone(kMicrophone);
  const AudioDeviceID mic = device(kMicrophone.uid);
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  std::unique_ptr<DeviceConnection> route;
  ASSERT_EQ(m_host->connectDevices(mic, virtualMic, route), noErr);
  kavro::test::Capture capture(virtualMic);
  ASSERT_FALSE(capture.listen(0.2).empty());
  // The defaults live in the daemon's metadata, held here until the daemon goes.
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, mic), noErr);
  Notices devices(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
  m_daemon.reset();
  EXPECT_TRUE(eventually([&] { return devices.count > 0; }));
  std::vector<AudioObjectID> listed{1};
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, listed), noErr);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, mic),
            kAudioHardwareBadDeviceError);
  capture.stop();
  route.reset();
  installBackend(nullptr);
  m_host.reset();
}

TEST_F(PipeWireTest, WhatIsPlayedToAVirtualDeviceIsCapturedFromIt) {
  for (const auto& d : linuxaudio::kVirtualDevices) {
    SCOPED_TRACE(d.uid);
    const AudioDeviceID id = device(d.uid);
    kavro::test::Tone tone(id, 700, 0.2);
    kavro::test::Capture capture(id);
    const auto heard = capture.listenSteadily(0.5, 0.5);
    ASSERT_FALSE(heard.empty());
    EXPECT_GT(kavro::test::energyAt(heard, 700), 0.25 * 0.2 * 0.2 * 0.25);
  }
}

// The RMS level of what the capture hears from half a second on (after a volume change has
// reached the graph).
double levelFromNowOn(kavro::test::Capture& capture) {
  const size_t from = capture.frames() + 48000 / 2;
  const auto heard = capture.listenSteadily(0.5, double(from) / 48000);
  if (heard.empty()) return -1;
  return kavro::test::soxStat(heard, 1, TestEnvironment::home() / "level.wav").rms;
}

// The virtual speaker is a sink: its input volume is its monitor's, and what is played to it
// keeps its level.
TEST_F(PipeWireTest, AVirtualDevicesInputVolumeSetsTheLevelCapturedFromIt) {
  const AudioDeviceID speaker = device(linuxaudio::kVirtualSpeaker.uid);
  kavro::test::Tone tone(speaker, 700, 0.4);
  kavro::test::Capture capture(speaker);
  ASSERT_TRUE(eventually([&] { return volume(speaker, true, 1) >= 0 && volume(speaker, false, 1) >= 0; }));
  ASSERT_EQ(
      AudioObjectSetPropertyData(speaker, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 0}, 0.5f),
      noErr);
  EXPECT_FLOAT_EQ(volume(speaker, true, 2), 0.5f);
  EXPECT_FLOAT_EQ(volume(speaker, false, 2), 1.0f);  // what is played to it keeps its level
  EXPECT_NEAR(levelFromNowOn(capture), 0.4 * 0.125 / std::sqrt(2), 0.005);
}

// The virtual microphone is a virtual source: its input volume is the one the desktop shows and
// sets for it (wpctl), both ways, and it is the level captured from it.
TEST_F(PipeWireTest, AVirtualSourcesInputVolumeIsTheOneTheDesktopShowsAndSets) {
  const AudioDeviceID mic = device(linuxaudio::kVirtualMicrophone.uid);
  const std::string node = std::to_string(m_host->nodeID(mic));
  kavro::test::Tone tone(mic, 700, 0.4);
  kavro::test::Capture capture(mic);
  ASSERT_TRUE(eventually([&] { return volume(mic, true, 1) >= 0; }));
  ASSERT_EQ(AudioObjectSetPropertyData(mic, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 0}, 0.5f),
            noErr);
  EXPECT_TRUE(eventually([&] { return PipeWireDaemon::tool("wpctl get-volume " + node) == "Volume: 0.50\n"; }))
      << PipeWireDaemon::tool("wpctl get-volume " + node);
  EXPECT_NEAR(levelFromNowOn(capture), 0.4 * 0.125 / std::sqrt(2), 0.005);

  Notices notices(mic, kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput);
  PipeWireDaemon::tool("wpctl set-volume " + node + " 0.8");
  EXPECT_TRUE(eventually([&] { return notices.count > 0 && std::abs(volume(mic, true, 1) - 0.8f) < 1e-4; }))
      << volume(mic, true, 1);
  EXPECT_NEAR(levelFromNowOn(capture), 0.4 * 0.512 / std::sqrt(2), 0.005);
}

class PipeWireSnippetTest : public PipeWireTest {
 protected:
  std::vector<std::filesystem::path> snippets() const override {
    return {std::filesystem::path(KAVRO_SOURCE_DIR) / "platform/linux/audio/kavro-virtual-devices.conf"};
  }
};

TEST_F(PipeWireSnippetTest, TheShippedSnippetMakesTheVirtualDevicesAsTheProgramsWould) {
  const std::string nodes = PipeWireDaemon::tool("pw-cli ls Node");
  for (const auto& d : linuxaudio::kVirtualDevices) {
    SCOPED_TRACE(d.uid);
    const std::string name = std::string("node.name = \"") + d.uid + "\"";
    EXPECT_EQ(nodes.find(name), nodes.rfind(name));  // made by the daemon, not again by us
    const auto props = m_host->deviceProperties(device(d.uid));
    for (const auto& [key, value] : linuxaudio::virtualDeviceProperties(d, false)) {
      if (key == "audio.position") continue;  // the daemon keeps it in its own notation
      EXPECT_EQ(props.count(key) ? props.at(key) : "(none)", value) << key;
    }
    EXPECT_EQ(deviceChannelCount(device(d.uid), true), 2u);
    EXPECT_EQ(deviceChannelCount(device(d.uid), false), 2u);
  }
}

}  // namespace

namespace {

// The graph ids of the capture streams (only this process captures), as the daemon lists them.
std::vector<uint32_t> ourCaptureStreams() {
  const std::string ids = PipeWireDaemon::tool(
      "(pw-dump | python3 -c \"import json,sys; "
      "p=lambda o: (o.get('info') or {}).get('props') or {}; "
      "print(' '.join(str(o['id']) for o in json.load(sys.stdin) if o['type'].endswith('Node') and "
      "p(o).get('media.class') == 'Stream/Input/Audio'))\")");
  std::vector<uint32_t> out;
  std::istringstream in(ids);
  for (uint32_t id; in >> id;) out.push_back(id);
  return out;
}

}  // namespace

// Connected is not running: without a session manager no stream is linked, and the start fails
// (bounded) instead of capturing nothing; a running stream the daemon drops is told as its
// device's I/O ending.
TEST_F(PipeWireTest, AStreamThatDoesNotRunFailsItsStartAndOneThatIsDroppedIsTold) {
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  m_daemon->stopSessionManager();
  {
    kavro::test::Capture capture(virtualMic);
    EXPECT_NE(capture.status(), noErr);
  }
  ASSERT_TRUE(m_daemon->startSessionManager()) << m_daemon->whyNotReady() << "\n" << m_daemon->logs();
  // The manager that just came back serves (the fixture waited for its policy), but on a busy
  // machine its first link can still take longer than a start's bound: the start is made again
  // until it runs.
  std::unique_ptr<kavro::test::Capture> capture;
  ASSERT_TRUE(eventually(
      [&] {
        capture.reset();
        capture = std::make_unique<kavro::test::Capture>(virtualMic);
        return capture->status() == noErr;
      },
      30));
  ASSERT_FALSE(capture->listen(0.1, 0).empty());
  Notices ended(virtualMic, kAudioDevicePropertyDeviceIsRunning);
  const auto streams = ourCaptureStreams();
  ASSERT_EQ(streams.size(), 1u);
  PipeWireDaemon::tool("pw-cli destroy " + std::to_string(streams[0]));
  EXPECT_TRUE(eventually([&] { return ended.count > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ended.count, 1);
}

// The daemon stopped for a while (SIGSTOP) leaves the streams connected but without cycles: when
// the cycles come back the stall is delivered as silence, so that the captured sound's length is
// the time that passed, and it is told once. The daemon's driver replays the cycles it missed back
// to back, at a speed the machine's load sets: a stop may be made up by the graph itself within
// the quarter second after which the rest counts as a stall, and then nothing is filled nor told.
// So the stops grow until one was told; then a further one must not be told again.
TEST_F(PipeWireTest, AStallOfTheGraphIsFilledWithSilenceAndToldOnce) {
  const AudioDeviceID virtualMic = device(linuxaudio::kVirtualMicrophone.uid);
  Notices stalls(virtualMic, kAudioDeviceProcessorOverload);
  kavro::test::Capture capture(virtualMic);
  ASSERT_EQ(capture.status(), noErr);
  ASSERT_TRUE(eventually([&] { return capture.frames() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  const size_t before = capture.frames();
  // The sound captured since the start against the time passed, read together, from the thaw on.
  // The capture may lag a graph that is only late (by up to 0.1 s, and more for the quarter
  // second a stall takes to be told from lateness), so the two are to meet a while after the
  // thaw, once the graph replayed or the gap was filled; a stall left unfilled never lets them.
  // The sound never runs ahead of the time: a gap filled twice would.
  double captured = 0, passed = 0, mostAhead = -1;
  const auto stall = [&](double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_daemon->freeze();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    m_daemon->thaw();
    const double thawed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return eventually([&] {
      captured = double(capture.frames() - before) / 48000;
      passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      mostAhead = std::max(mostAhead, captured - passed);
      return passed > thawed + 1 && std::abs(captured - passed) < 0.15;
    }, 30);
  };
  for (double seconds : {1.0, 2.0, 4.0}) {
    ASSERT_TRUE(stall(seconds)) << seconds << " s stop: " << captured << " s captured in " << passed << " s";
    if (stalls.count > 0) break;
  }
  EXPECT_EQ(stalls.count, 1);
  ASSERT_TRUE(stall(2.0)) << captured << " s captured in " << passed << " s";
  EXPECT_EQ(stalls.count, 1);
  EXPECT_LT(mostAhead, 0.15);
}

// The daemon restarted (as a desktop session restarts it): the host connects again, the devices
// come back (as new objects), the virtual devices are made again, and a route made before is
// made again once both its devices are there.
TEST_F(PipeWireTest, TheDaemonComingBackBringsTheDevicesTheVirtualDevicesAndTheRoutesBack) {
  auto microphone = std::make_unique<TestNode>(kMicrophone);
  const AudioDeviceID mic = device(kMicrophone.uid);
  std::unique_ptr<DeviceConnection> route;
  ASSERT_EQ(m_host->connectDevices(mic, device(linuxaudio::kVirtualMicrophone.uid), route), noErr);
  ASSERT_TRUE(route->isAlive());
  m_daemon->stop();
  microphone.reset();  // the machine's devices go with the daemon
  EXPECT_TRUE(eventually([&] { return !m_host->deviceByUID(linuxaudio::kVirtualMicrophone.uid); }));
  EXPECT_FALSE(route->isAlive());

  ASSERT_TRUE(m_daemon->start()) << m_daemon->whyNotReady() << "\n" << m_daemon->logs();
  for (const auto& d : linuxaudio::kVirtualDevices)
    EXPECT_TRUE(eventually([&] { return m_host->deviceByUID(d.uid).has_value(); })) << d.uid;
  microphone = std::make_unique<TestNode>(kMicrophone);
  EXPECT_NE(device(kMicrophone.uid), mic);  // a new object, as a device plugged in again
  EXPECT_TRUE(eventually([&] { return route->isAlive(); }));
  kavro::test::Capture capture(device(linuxaudio::kVirtualMicrophone.uid));
  ASSERT_EQ(capture.status(), noErr);
  const auto heard = capture.listenSteadily(0.5, 0.3);
  ASSERT_FALSE(heard.empty());
  EXPECT_GT(kavro::test::energyAt(heard, 1000), 0.25 * 0.3 * 0.3 * 0.25);
}
