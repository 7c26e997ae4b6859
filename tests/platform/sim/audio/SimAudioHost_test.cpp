#include "platform/sim/audio/SimAudioHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/Clock.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace coreaudio;
using foundation::Clock;

namespace {

std::filesystem::path writeHostFile(const std::string& devices, const std::string& extra = "") {
  const auto path = kavro::test::TestEnvironment::home() / "host.plist";
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Devices</key><array>)"
                      << devices << "</array>" << extra << "</dict></plist>";
  return path;
}

}  // namespace

TEST(SimAudioHost, ReadsTheHostFileNamedByTheEnvironment) {
  Clock::useVirtual();
  const auto home = kavro::test::TestEnvironment::home();
  kavro::test::writeWav16(home / "tone.wav", 8000, 1, {1000, 2000, 3000, 4000});
  const auto file = writeHostFile(R"(
    <dict><key>Name</key><string>Near</string><key>UID</key><string>near-1</string>
      <key>InputChannels</key><integer>1</integer><key>OutputChannels</key><integer>1</integer>
      <key>SampleRate</key><real>8000</real><key>BufferFrameSize</key><integer>80</integer>
      <key>Input</key><dict><key>Signal</key><string>sine</string><key>Frequency</key><real>440</real>
        <key>Level</key><real>0.25</real></dict></dict>
    <dict><key>Name</key><string>Looped</string><key>InputChannels</key><array><integer>1</integer><integer>2</integer></array>
      <key>SampleRate</key><integer>8000</integer>
      <key>Input</key><dict><key>Signal</key><string>file</string><key>File</key><string>tone.wav</string></dict></dict>)",
                                  "<key>DefaultInput</key><string>Looped</string>");
  setenv("KAVRO_HOST", file.c_str(), 1);
  auto host = sim::SimAudioHost::install();
  ASSERT_EQ(host->devices().size(), 2u);
  const AudioDeviceID looped = *host->deviceByUID("Looped");  // the UID defaults to the name
  uint32_t defaultInput = 0;
  AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, defaultInput);
  EXPECT_EQ(defaultInput, looped);
  EXPECT_EQ(deviceChannelCount(looped, true), 3u);
  uint32_t frames = 0;
  AudioObjectGetPropertyData(looped, {kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeInput, 0}, frames);
  EXPECT_EQ(frames, 512u);  // the default

  // The file signal loops the WAV's samples on every channel.
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0}, unit),
            noErr);
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, looped);
  struct Got {
    AudioUnit* unit;
    std::vector<float> third = std::vector<float>(512);
    bool done = false;
  } got{unit.get()};
  auto proc = [](void* ref, AudioUnitRenderActionFlags* f, const AudioTimeStamp* t, uint32_t bus, uint32_t n,
                 AudioBufferList*) -> OSStatus {
    auto* g = static_cast<Got*>(ref);
    std::vector<float> a(n), b(n), c(n);  // a test callback may allocate
    AudioBufferList list;
    list.mNumberBuffers = 3;
    list.mBuffers[0] = {1, n * 4, a.data()};
    list.mBuffers[1] = {1, n * 4, b.data()};
    list.mBuffers[2] = {1, n * 4, c.data()};
    if (!g->done && AudioUnitRender(g->unit, f, t, bus, n, &list) == noErr) {
      std::copy(c.begin(), c.end(), g->third.begin());
      g->done = true;
    }
    return noErr;
  };
  unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                    AURenderCallbackStruct{proc, &got});
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  ASSERT_TRUE(kavro::test::waitFor([&] { return got.done; }));
  AudioOutputUnitStop(unit.get());
  for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got.third[i], float((i % 4 + 1) * 1000) / 32768.0f) << i;
}

TEST(SimAudioHost, BuiltInDefaultAndBadFilesNameTheirFault) {
  const auto host = sim::HostDescription::builtInDefault();
  ASSERT_EQ(host.devices.size(), 4u);
  EXPECT_EQ(host.devices[0].name, "KAVRO Microphone with tovaCAP");
  EXPECT_TRUE(host.devices[0].loopback && host.devices[1].loopback);
  EXPECT_EQ(host.devices[1].name, "KAVRO Speaker with tovaCAP");

  const auto bad = writeHostFile(R"(<dict><key>Name</key><string>X</string>
      <key>InputChannels</key><string>two</string></dict>)");
  try {
    sim::HostDescription::load(bad);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Devices[0].InputChannels"), std::string::npos) << e.what();
  }
}

// Entries that would make a host that cannot work (or records silence where a file was meant)
// are refused, the message naming the entry.
TEST(SimAudioHost, BadEntriesAreRefusedNamingThem) {
  const auto home = kavro::test::TestEnvironment::home();
  kavro::test::writeWav16(home / "tone.wav", 8000, 1, {1000, 2000});
  kavro::test::writeFile((home / "notes.txt").string(), "not a sound");
  auto device = [](const std::string& uid, const std::string& more) {
    return "<dict><key>Name</key><string>" + uid + "</string><key>UID</key><string>" + uid +
           "</string><key>InputChannels</key><integer>1</integer>" + more + "</dict>";
  };
  auto fileInput = [](const std::string& file) {
    return "<key>Input</key><dict><key>Signal</key><string>file</string><key>File</key><string>" + file +
           "</string></dict>";
  };
  struct Case {
    std::string devices;
    std::string named;
  } cases[] = {
      {device("a", "<key>SampleRate</key><real>nan</real>"), "Devices[0].SampleRate"},
      {device("a", "<key>Input</key><dict><key>Signal</key><string>sine</string><key>Level</key><real>nan</real></dict>"),
       "Devices[0].Input.Level"},
      {device("a", "") + device("b", "") + device("a", ""), "Devices[2].UID \"a\" is already the UID of Devices[0]"},
      {device("a", fileInput("tone.wav")) + device("b", fileInput("missing.wav")), "Devices[1].Input.File"},
      {device("a", fileInput("notes.txt")), "Devices[0].Input.File"},
      {device(std::string(300, 'x'), ""), "Devices[0].Name"},
  };
  for (const Case& c : cases) {
    try {
      sim::HostDescription::load(writeHostFile(c.devices));
      ADD_FAILURE() << "accepted: " << c.named;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(sim::HostDescription::load(writeHostFile(device("a", fileInput("tone.wav")))).devices.size(), 1u);
}

// What a unit played is kept for inspection only up to a small cap; the frames are counted on.
TEST(SimAudioHost, PlayedOutputKeptIsBoundedByDefault) {
  Clock::useVirtual();
  sim::HostDescription description;
  description.devices = {kavro::test::simDevice("Out", 0, 2, 48000, 480)};
  auto host = sim::SimAudioHost::install(description);
  const AudioDeviceID out = *host->deviceByName("Out");
  uint64_t handle = 0;
  ASSERT_EQ(host->startIO(
                out, false, true, [](void*, const AudioTimeStamp&, uint32_t, const AudioBufferList*, AudioBufferList*) {},
                nullptr, handle),
            noErr);
  // A little past 30 s: the period due at 30 s itself is played before the stop, whichever thread
  // the clock wakes first at that instant.
  Clock::sleepFor(foundation::seconds(30.005));
  host->stopIO(handle);
  EXPECT_GE(host->playedFrames(out), 30u * 48000u);
  EXPECT_EQ(host->playedOutput(out).size(), size_t(sim::SimAudioHost::kDefaultOutputCaptureSeconds * 48000 * 2));
  EXPECT_LE(sim::SimAudioHost::kDefaultOutputCaptureSeconds, 10.0);
}

// What one unit plays to a virtual device comes back, whole and in order, to a unit capturing
// that device's input.
TEST(SimAudioHost, VirtualDeviceLoopsItsOutputBackToItsInput) {
  Clock::useVirtual();
  auto host = sim::SimAudioHost::install();
  const AudioDeviceID speaker = *host->deviceByName("KAVRO Speaker with tovaCAP");
  const AudioComponentDescription hal{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple,
                                     0, 0};
  struct Ramp {
    uint32_t next = 1;
  } ramp;
  auto play = [](void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t n,
                 AudioBufferList* io) -> OSStatus {
    auto* r = static_cast<Ramp*>(ref);
    for (uint32_t i = 0; i < n; ++i, ++r->next) {
      static_cast<float*>(io->mBuffers[0].mData)[i] = float(r->next) / 65536.0f;
      static_cast<float*>(io->mBuffers[1].mData)[i] = -float(r->next) / 65536.0f;
    }
    return noErr;
  };
  struct Heard {
    AudioUnit* unit;
    std::vector<float> left, right;
  } heard{nullptr, {}, {}};
  auto capture = [](void* ref, AudioUnitRenderActionFlags* f, const AudioTimeStamp* t, uint32_t bus, uint32_t n,
                    AudioBufferList*) -> OSStatus {
    auto* h = static_cast<Heard*>(ref);
    std::vector<float> a(n), b(n);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, n * 4, a.data()};
    list.mBuffers[1] = {1, n * 4, b.data()};
    AudioUnitRender(h->unit, f, t, bus, n, &list);
    h->left.insert(h->left.end(), a.begin(), a.end());
    h->right.insert(h->right.end(), b.begin(), b.end());
    return noErr;
  };
  std::unique_ptr<AudioUnit> out, in;
  ASSERT_EQ(AudioUnit::open(hal, out), noErr);
  ASSERT_EQ(AudioUnit::open(hal, in), noErr);
  heard.unit = in.get();
  out->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, speaker);
  out->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, AURenderCallbackStruct{play, &ramp});
  in->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  in->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  in->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, speaker);
  in->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                  AURenderCallbackStruct{capture, &heard});
  ASSERT_EQ(AudioUnitInitialize(out.get()), noErr);
  ASSERT_EQ(AudioUnitInitialize(in.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(in.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(out.get()), noErr);
  Clock::sleepFor(foundation::seconds(1.0));
  AudioOutputUnitStop(out.get());
  AudioOutputUnitStop(in.get());

  // Silence until the loop fills, then the ramp without a gap.
  size_t first = 0;
  while (first < heard.left.size() && heard.left[first] == 0.0f) ++first;
  ASSERT_LT(first, heard.left.size());
  EXPECT_LE(first, 3u * 512u);
  const size_t n = heard.left.size() - first;
  ASSERT_GT(n, 40000u);
  for (size_t i = 0; i < n - 1024; ++i) {
    ASSERT_EQ(heard.left[first + i], float(i + 1) / 65536.0f) << "frame " << i;
    ASSERT_EQ(heard.right[first + i], -float(i + 1) / 65536.0f) << "frame " << i;
  }
}
