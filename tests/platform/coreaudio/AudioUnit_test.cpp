/*
 * Drives output units against a simulated host, from opening through properties, initialize and
 * start to stop and disposal. Callbacks run outside the test's own flow and report through a small
 * struct passed as their reference pointer, which therefore has to outlive the run. One group of
 * tests uses a sine microphone and a speaker under a virtual clock; the last replaces the host
 * with one that runs a cycle before its start call returns. Device and callback are set before
 * initialize, and initialize comes before start.
 */
#include "platform/coreaudio/AudioUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"

using namespace coreaudio;
using foundation::Clock;
using kavro::test::simDevice;
using kavro::test::waitFor;

namespace {

const AudioComponentDescription kHAL{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple,
                                     0, 0};

// Gives each test a fresh host with one input-only and one output-only device. The differing
// buffer sizes, 480 and 256 frames, set how many frames a cycle carries and so the counts the
// tests expect.
class AudioUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    Clock::useVirtual();
    sim::HostDescription description;
    auto mic = simDevice("Sine Mic", 2, 0, 48000, 480);
    mic.input.kind = sim::InputSignal::Kind::Sine;
    mic.input.frequency = 1000;
    mic.input.level = 0.5;
    description.devices = {mic, simDevice("Speaker", 0, 2, 48000, 256)};
    host = sim::SimAudioHost::install(description);
    micID = *host->deviceByName("Sine Mic");
    speakerID = *host->deviceByName("Speaker");
  }

  std::shared_ptr<sim::SimAudioHost> host;
  AudioDeviceID micID = 0, speakerID = 0;
};

// The size of left is the recording limit and frames is how much of it is filled. The scratch
// buffers hold 4096 frames, so a device cycle must not be longer than that.
struct Capture {
  AudioUnit* unit = nullptr;
  std::vector<float> left, right;  // preallocated; the callback only fills
  size_t frames = 0;
  std::vector<float> bufL = std::vector<float>(4096), bufR = std::vector<float>(4096);
};

// An input callback is only told that frames are ready; it fetches them itself with
// AudioUnitRender, which is why the buffer list argument goes unused. The list is rebuilt on each
// call so that every render starts from these pointers and the full capacity of 4096 * 4 = 16384
// bytes.
OSStatus captureProc(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                     uint32_t frames, AudioBufferList*) {
  auto* c = static_cast<Capture*>(refCon);
  AudioBufferList list;
  list.mNumberBuffers = 2;
  list.mBuffers[0] = AudioBuffer{1, uint32_t(c->bufL.size() * 4), c->bufL.data()};
  list.mBuffers[1] = AudioBuffer{1, uint32_t(c->bufR.size() * 4), c->bufR.data()};
  OSStatus rc = AudioUnitRender(c->unit, flags, ts, bus, frames, &list);
  if (rc != noErr) return rc;
  // Stops at the end of the preallocated space, so a longer run drops frames and never grows a
  // vector inside the callback.
  for (uint32_t i = 0; i < frames && c->frames < c->left.size(); ++i, ++c->frames) {
    c->left[c->frames] = c->bufL[i];
    c->right[c->frames] = c->bufR[i];
  }
  return noErr;
}

}  // namespace

// Capture as the recorder sets it up: input enabled, output disabled, the client side read
// back (float, one buffer per channel, the device's rate), an input callback that renders.
TEST_F(AudioUnitTest, CaptureFromASineDeviceDeliversTheSine) {
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open(kHAL, unit), noErr);
  // Bus 1 is the input side of the unit and bus 0 the output side.
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1)), noErr);
  // Output is on by default and the microphone has none, so initialize would fail if it stayed
  // enabled.
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0)), noErr);
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, micID), noErr);
  AudioStreamBasicDescription client;
  // The output scope of the input bus is the format in which captured audio is handed to the
  // client.
  ASSERT_EQ(unit->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, client), noErr);
  EXPECT_EQ(client.mSampleRate, 48000);
  EXPECT_EQ(client.mChannelsPerFrame, 2u);
  EXPECT_EQ(client.mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved),
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved);
  ASSERT_EQ(unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, client), noErr);

  Capture capture;
  capture.unit = unit.get();
  // Room for one second at 48 kHz, twice what the run below captures, so the limit is not what
  // ends the recording.
  capture.left.resize(48000);
  capture.right.resize(48000);
  const AURenderCallbackStruct callback{captureProc, &capture};
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, callback), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  // Half a second at 48000 frames per second is 24000 frames; the tolerance below is one device
  // cycle of 480.
  Clock::sleepFor(foundation::seconds(0.5));
  ASSERT_EQ(AudioOutputUnitStop(unit.get()), noErr);
  const size_t captured = capture.frames;
  // A unit still running would deliver about ten more cycles in this time, enough to change the
  // count.
  Clock::sleepFor(foundation::seconds(0.1));
  EXPECT_EQ(capture.frames, captured) << "no callback after stop";

  EXPECT_NEAR(double(captured), 24000.0, 480.0);
  for (size_t i = 0; i < captured; ++i) {
    // Compares from phase zero, so the first captured frame must be the start of the tone and no
    // frame may be lost or repeated. The period is 48 frames: frame 12 is the peak, 0.5, and frame
    // 24 is back at zero.
    const float expected = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    ASSERT_NEAR(capture.left[i], expected, 1e-5) << "frame " << i;
    ASSERT_EQ(capture.right[i], capture.left[i]);
  }
}

namespace {
// The count is atomic because the test may read it while the callback runs. stopResult starts at
// -1 so that a stop that was never made cannot pass for noErr.
struct StopInside {
  AudioUnit* unit = nullptr;
  std::atomic<int> calls{0};
  int stopAt = 3;
  OSStatus stopResult = -1;
};
// Fills the buffer before stopping, so the last cycle carries sound too. The test is for equality,
// so stop is called once for a given stopAt, even if further cycles followed.
OSStatus stoppingRender(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                        AudioBufferList* ioData) {
  auto* s = static_cast<StopInside*>(refCon);
  auto* out = static_cast<float*>(ioData->mBuffers[0].mData);
  for (uint32_t i = 0; i < frames; ++i) out[i] = 0.25f;
  if (++s->calls == s->stopAt) s->stopResult = AudioOutputUnitStop(s->unit);
  return noErr;
}
}  // namespace

// A render callback may stop its own unit: the cycle in progress completes, none follows, and
// the unit can be started again from outside.
TEST_F(AudioUnitTest, StopFromInsideTheRenderCallback) {
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open(kHAL, unit), noErr);
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, speakerID), noErr);
  StopInside state;
  state.unit = unit.get();
  ASSERT_EQ(unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                              AURenderCallbackStruct{stoppingRender, &state}),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  ASSERT_TRUE(waitFor([&] { return !unit->isRunning(); }, foundation::seconds(5)));
  // Time for about 37 more cycles (0.2 * 48000 / 256); any that ran would push the count past 3.
  Clock::sleepFor(foundation::seconds(0.2));
  EXPECT_EQ(state.calls, 3);
  EXPECT_EQ(state.stopResult, noErr);
  // The cycle that made the stop counts as played: three cycles of 256 frames, 768 in all.
  EXPECT_EQ(host->playedFrames(speakerID), 3u * 256u);
  const auto played = host->playedOutput(speakerID);
  EXPECT_EQ(played.front(), 0.25f);  // one client buffer, the second channel came out silent

  // The count carries on from 3, so the second run lasts two cycles, the fourth and the fifth.
  state.stopAt = 5;
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  ASSERT_TRUE(waitFor([&] { return !unit->isRunning(); }, foundation::seconds(5)));
  EXPECT_EQ(state.calls, 5);
  unit.reset();  // disposing after a stop from inside waits for nothing and crashes nothing
}

TEST_F(AudioUnitTest, RefusesDevicesWithoutTheNeededSideAndMissingComponent) {
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open(kHAL, unit), noErr);
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, micID), noErr);
  // Choosing the microphone was accepted; the missing output side is noticed at initialize. An ID
  // that belongs to no device is refused earlier, when the property is set.
  EXPECT_NE(AudioUnitInitialize(unit.get()), noErr);  // output enabled by default, the mic has none
  EXPECT_NE(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, AudioDeviceID(4242)),
            noErr);

  host->setOutputUnitAvailable(false);
  std::unique_ptr<AudioUnit> none;
  EXPECT_FALSE(AudioUnit::componentExists(kHAL));
  EXPECT_NE(AudioUnit::open(kHAL, none), noErr);
  EXPECT_FALSE(none);
}

namespace {
// A host whose first cycle runs, on a thread of its own, before startIO returns its handle: the
// PipeWire backend's streams may start that early.
class EarlyCycleHost : public sim::SimAudioHost {
 public:
  using SimAudioHost::SimAudioHost;
  // Joining the thread before handle is assigned guarantees that the callback, and a stop made in
  // it, finish while the caller still has no handle. The cycle offers 256 stereo frames in one
  // interleaved buffer and no input.
  OSStatus startIO(AudioDeviceID, bool, bool, IOProc proc, void* context, uint64_t& handle) override {
    std::vector<float> samples(256 * 2);
    AudioBufferList out;
    out.mNumberBuffers = 1;
    out.mBuffers[0] = AudioBuffer{2, uint32_t(samples.size() * sizeof(float)), samples.data()};
    std::thread([&] { proc(context, AudioTimeStamp{}, 256, nullptr, &out); }).join();
    handle = 7;
    return noErr;
  }
  // There is no ongoing cycle to end here, so it just records the handle, letting the test see
  // which runs were ended and how often.
  OSStatus stopIO(uint64_t handle) override {
    stopped.push_back(handle);
    return noErr;
  }
  std::vector<uint64_t> stopped;
};
}  // namespace

// A stop from the very first cycle, before the unit knows its run's handle, still ends the run.
TEST(AudioUnitEarlyCycle, StopFromTheFirstCycleEndsTheRun) {
  Clock::useVirtual();
  sim::HostDescription description;
  description.devices = {simDevice("Speaker", 0, 2, 48000, 256)};
  auto host = std::make_shared<EarlyCycleHost>(description);
  installBackend(host);
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open(kHAL, unit), noErr);
  ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                              *host->deviceByName("Speaker")),
            noErr);
  StopInside state;
  state.unit = unit.get();
  // The host runs a single cycle, so the stop has to come from that one.
  state.stopAt = 1;
  ASSERT_EQ(unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                              AURenderCallbackStruct{stoppingRender, &state}),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  // Start still succeeds although its run was stopped from within. The cycle was joined inside
  // startIO, so the checks that follow need no waiting.
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(state.stopResult, noErr);
  EXPECT_FALSE(unit->isRunning());
  // The callback had no handle to stop with, so the unit has to remember the request and end the
  // run once startIO has supplied 7.
  EXPECT_EQ(host->stopped, std::vector<uint64_t>{7});
  unit.reset();
  EXPECT_EQ(host->stopped, std::vector<uint64_t>{7});  // ended once
}
