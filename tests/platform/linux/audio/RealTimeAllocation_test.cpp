// PipeWire's real-time thread allocates nothing while our units capture and play: once warmed up,
// every allocation on that thread is counted (the stream callbacks, the units' conversion, the
// applications' callbacks, and PipeWire's own work between them).
#include <gtest/gtest.h>

#include "tests/platform/linux/audio/PipeWireTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace kavro::test;

namespace {

// Counts from its `warmUp`-th call on, on the thread that calls it, until `stop`.
struct Counter {
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::atomic<long> counted{-1};
  void onCall(int warmUp) {
    if (++calls == warmUp) {
      AllocationCounter::reset();
      AllocationCounter::start();
    }
    if (stop && AllocationCounter::counting()) {
      AllocationCounter::stop();
      counted = AllocationCounter::count();
    }
  }
};

TEST_F(PipeWireTest, TheRealTimeThreadAllocatesNothingWhileUnitsCaptureAndPlay) {
  TestNode microphone(kMicrophone), earpiece(kEarpiece);
  const AudioDeviceID mic = device(kMicrophone.uid), ear = device(kEarpiece.uid);
  static Counter counter;
  // Capture at the recorder's format (rate conversion included) and play a tone at the same time.
  std::unique_ptr<AudioUnit> unit;
  AudioUnit::open(kHALOutput, unit);
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, mic);
  unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, makeLinearPCM(44100, 1, 16, false, true));
  static AudioUnit* captureUnit = unit.get();
  unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                    AURenderCallbackStruct{[](void*, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                                              uint32_t bus, uint32_t n, AudioBufferList*) -> OSStatus {
                                             int16_t samples[4096];
                                             AudioBufferList list;
                                             list.mNumberBuffers = 1;
                                             list.mBuffers[0] = {1, uint32_t(sizeof samples), samples};
                                             AudioUnitRender(captureUnit, flags, time, bus, n, &list);
                                             counter.onCall(20);
                                             return noErr;
                                           },
                                           nullptr});
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  Tone tone(ear, 440, 0.2);
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  ASSERT_TRUE(eventually([&] { return counter.calls > 60; }));  // about a second counted
  counter.stop = true;
  ASSERT_TRUE(eventually([&] { return counter.counted >= 0; }));
  EXPECT_EQ(counter.counted, 0);
  AudioOutputUnitStop(unit.get());
}

}  // namespace
