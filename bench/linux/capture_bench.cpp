// The capture path on PipeWire, one period at a time, under a daemon of the benchmark's own: from
// the moment the backend's stream callback hands the period to the unit (the time stamp it gives)
// to the end of the application's input callback (conversion to 44.1 kHz 16-bit mono as the
// recorder asks, render, the application's copy). Real time: each iteration waits for a period.
//
//   dbus-run-session -- build/bench/pipewire_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

#include "tests/platform/linux/audio/PipeWireTestSupport.h"

namespace {

using namespace kavro::test;

uint64_t monotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

// What the input callback measured, handed to the benchmark loop without a lock.
struct Periods {
  static constexpr size_t kSize = 4096;
  std::atomic<uint64_t> written{0};
  uint64_t nanoseconds[kSize] = {};
  uint32_t frames[kSize] = {};
};

struct Recorder {
  std::unique_ptr<AudioUnit> unit;
  Periods periods;
  int16_t samples[8192];

  static OSStatus input(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, uint32_t bus,
                        uint32_t n, AudioBufferList*) {
    auto& r = *static_cast<Recorder*>(self);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, uint32_t(sizeof r.samples), r.samples};
    const OSStatus rc = AudioUnitRender(r.unit.get(), flags, time, bus, n, &list);
    const uint64_t at = r.periods.written.load(std::memory_order_relaxed);
    r.periods.nanoseconds[at % Periods::kSize] = monotonicNow() - time->mHostTime;
    r.periods.frames[at % Periods::kSize] = n;
    r.periods.written.store(at + 1, std::memory_order_release);
    return rc;
  }
};

void BM_CaptureCallbackPerPeriod(benchmark::State& state) {
  char folder[] = "/tmp/kavro-pipewire-bench-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no folder");
  PipeWireDaemon daemon(std::filesystem::path(folder) / "pipewire");
  if (!daemon.running()) return state.SkipWithError("the daemon did not start");
  std::string error;
  auto host = linuxaudio::PipeWireHost::connect(error);
  if (!host) return state.SkipWithError(error.c_str());
  installBackend(host);
  {
    TestNode microphone(kMicrophone);
    eventually([&] { return host->deviceByUID(kMicrophone.uid).has_value(); });
    Recorder recorder;
    AudioUnit::open(kHALOutput, recorder.unit);
    AudioUnit& unit = *recorder.unit;
    unit.setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
    unit.setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
    unit.setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, *host->deviceByUID(kMicrophone.uid));
    unit.setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, makeLinearPCM(44100, 1, 16, false, true));
    unit.setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                     AURenderCallbackStruct{&Recorder::input, &recorder});
    AudioUnitInitialize(&unit);
    AudioOutputUnitStart(&unit);
    // Past the start-up periods.
    while (recorder.periods.written.load(std::memory_order_acquire) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint64_t next = recorder.periods.written.load(std::memory_order_acquire);
    uint64_t frames = 0;
    for (auto _ : state) {
      while (recorder.periods.written.load(std::memory_order_acquire) <= next)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      state.SetIterationTime(double(recorder.periods.nanoseconds[next % Periods::kSize]) * 1e-9);
      frames += recorder.periods.frames[next % Periods::kSize];
      ++next;
    }
    AudioOutputUnitStop(&unit);
    state.counters["frames_per_period"] = double(frames) / double(state.iterations());
  }
  installBackend(nullptr);
  host.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CaptureCallbackPerPeriod)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
