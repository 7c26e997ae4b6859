// The real-time paths allocate nothing once warmed up: the playback library's render path
// (render callback, converter, file reads), a capture unit's input path and the converters.
// Allocations are counted (tests/support/AllocationCounter.h) only on the thread that drives the
// cycles, and only while counting is switched on. The cycles are run by hand through a host whose
// devices never start threads of their own.
#include <gtest/gtest.h>

#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "playback/clipPlayer.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestEnvironment.h"

using namespace coreaudio;

namespace {

// A simulated host whose units do not run by themselves: the test runs their cycles.
class ManualHost : public sim::SimAudioHost {
 public:
  using SimAudioHost::SimAudioHost;
  OSStatus startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                   uint64_t& handle) override {
    runs.push_back(Run{device, input, output, proc, context, true});
    handle = runs.size();
    return noErr;
  }
  OSStatus stopIO(uint64_t handle) override {
    runs[handle - 1].active = false;
    return noErr;
  }
  struct Run {
    AudioDeviceID device;
    bool input, output;
    IOProc proc;
    void* context;
    bool active;
  };
  std::vector<Run> runs;
};

// Runs `cycles` cycles of the last run of `host`, with device buffers prepared beforehand.
struct CycleDriver {
  explicit CycleDriver(ManualHost::Run& run, uint32_t frames, uint32_t inChannels, uint32_t outChannels)
      : run(run), frames(frames), in(size_t(frames) * inChannels, 0.25f), out(size_t(frames) * outChannels) {
    inList.mNumberBuffers = outList.mNumberBuffers = 1;
    inList.mBuffers[0] = AudioBuffer{inChannels, uint32_t(in.size() * 4), in.data()};
    outList.mBuffers[0] = AudioBuffer{outChannels, uint32_t(out.size() * 4), out.data()};
  }
  void cycles(int n) {
    for (int i = 0; i < n && run.active; ++i) {
      outList.mBuffers[0].mDataByteSize = uint32_t(out.size() * 4);
      run.proc(run.context, time, frames, run.input ? &inList : nullptr, run.output ? &outList : nullptr);
      time.mSampleTime += frames;
    }
  }
  ManualHost::Run& run;
  uint32_t frames;
  std::vector<float> in, out;
  AudioBufferList inList, outList;
  AudioTimeStamp time;
};

std::shared_ptr<ManualHost> installManualHost() {
  sim::HostDescription description;
  description.devices = {kavro::test::simDevice("Out", 0, 2, 48000, 512),
                         kavro::test::simDevice("Mic", 2, 0, 48000, 512)};
  auto host = std::make_shared<ManualHost>(description);
  installBackend(host);
  return host;
}

}  // namespace

TEST(RenderAllocation, PlaybackRenderPathAllocatesNothingAfterWarmUp) {
  foundation::Clock::useVirtual();
  auto host = installManualHost();
  // 10 s at 44.1 kHz, so the render path resamples and reads the file on every cycle.
  std::vector<int16_t> samples(441000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(10000 * std::sin(double(i) * 0.05));
  const auto path = kavro::test::TestEnvironment::home() / "long.wav";
  kavro::test::writeWav16(path, 44100, 1, samples);
  ASSERT_EQ(cp_playFile(*host->deviceByName("Out"), path.c_str()), 0);
  CycleDriver driver(host->runs.back(), 512, 0, 2);
  driver.cycles(20);  // warm-up: the read buffer and the resampler reach their sizes
  {
    kavro::test::CountedScope counted;
    driver.cycles(500);
  }
  EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
  EXPECT_NE(driver.out[100], 0.0f);  // it was playing
}

namespace {
struct CaptureChain {
  AudioUnit* unit;
  std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
  std::unique_ptr<AudioConverter> toFile{};  // as a file writer would: float -> 16-bit at 44.1 kHz
  std::vector<int16_t> converted = std::vector<int16_t>(2048);
  uint32_t producedTotal = 0;
};
OSStatus chainProc(void* ref, AudioUnitRenderActionFlags* f, const AudioTimeStamp* t, uint32_t bus, uint32_t n,
                   AudioBufferList*) {
  auto* c = static_cast<CaptureChain*>(ref);
  AudioBufferList list;
  list.mNumberBuffers = 2;
  list.mBuffers[0] = AudioBuffer{1, n * 4, c->left.data()};
  list.mBuffers[1] = AudioBuffer{1, n * 4, c->right.data()};
  OSStatus rc = AudioUnitRender(c->unit, f, t, bus, n, &list);
  for (uint32_t i = 0; i < n; ++i) c->left[i] = float(c->left[i] * 1.58);  // the gain, in place
  AudioBufferList out;
  out.mNumberBuffers = 1;
  out.mBuffers[0] = AudioBuffer{1, uint32_t(c->converted.size() * 2), c->converted.data()};
  uint32_t produced = uint32_t(c->converted.size());
  c->toFile->convertComplexBuffer(n, &list, &produced, &out);
  c->producedTotal += produced;
  return rc;
}
}  // namespace

TEST(RenderAllocation, CaptureInputPathAndConvertersAllocateNothingAfterWarmUp) {
  foundation::Clock::useVirtual();
  auto host = installManualHost();
  std::unique_ptr<AudioUnit> unit;
  ASSERT_EQ(AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0},
                            unit),
            noErr);
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  unit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, *host->deviceByName("Mic"));
  CaptureChain chain{unit.get()};
  ASSERT_EQ(AudioConverter::create(makeLinearPCM(48000, 2, 32, true, false), makeLinearPCM(44100, 1, 16, false, false),
                                   chain.toFile),
            noErr);
  unit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                    AURenderCallbackStruct{chainProc, &chain});
  ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(unit.get()), noErr);
  CycleDriver driver(host->runs.back(), 512, 2, 0);
  driver.cycles(20);
  {
    kavro::test::CountedScope counted;
    driver.cycles(500);
  }
  EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
  EXPECT_NEAR(double(chain.producedTotal), 520 * 512 * 44100.0 / 48000.0, 600);
  EXPECT_NEAR(chain.converted[10], (0.25 * 1.58 + 0.25) / 2 * 32768, 3);  // gain on the left, averaged to mono
}
