// The recorder's engine under load: the merging writer pipeline, and one capture cycle's chain.
// Run pinned to one core for the numbers in the notes: taskset -c 0 build/bench/recorder_bench
// The side-by-side timing of recmix against the command-line encoders is compare_encoders.sh.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder/engine/agcUnit.h"
#include "recorder/engine/mergedM4aFileWriter.h"
#include "recorder/engine/mergedMp3FileWriter.h"
#include "recorder/engine/mergedWavFileWriter.h"

namespace {

using namespace recorder;

class benchSource : public audioSource {
 public:
  explicit benchSource(const coreaudio::AudioStreamBasicDescription& format) {
    streamFormat.reset(new coreaudio::AudioStreamBasicDescription(format));
  }
};

std::string scratchPath() {
  static int n = 0;
  const std::string path = "/tmp/kavro-recorder-bench-" + std::to_string(getpid()) + "-" + std::to_string(n++) + ".wav";
  unlink(path.c_str());
  return path;
}

// Two 44.1 kHz mono 16-bit sources mixed into a 16-bit WAV: one iteration is 10 s of audio.
void BM_WriterPipelineTwoMonoSources(benchmark::State& state) {
  constexpr uint32_t rate = 44100, cycle = 512, seconds = 10;
  std::vector<int16_t> a(cycle), b(cycle);
  for (uint32_t i = 0; i < cycle; ++i) {
    a[i] = int16_t(9000 * std::sin(i * 0.0627));
    b[i] = int16_t(9000 * std::sin(i * 0.1425));
  }
  const auto format = coreaudio::makeLinearPCM(rate, 1, 16, false, false);
  uint64_t frames = 0;
  for (auto _ : state) {
    const std::string path = scratchPath();
    {
      mergedWavFileWriter writer(path, "UTF-8", 1, 16, rate);
      benchSource near(format), far(format);
      writer.prepare(&near);
      writer.prepare(&far);
      auto feed = [&](benchSource& s, std::vector<int16_t>& samples) {
        writer.waitForRoom(&s, cycle, std::chrono::seconds(5));
        coreaudio::AudioBufferList list;
        list.mNumberBuffers = 1;
        list.mBuffers[0] = {1, cycle * 2, samples.data()};
        uint32_t flags = 0;
        writer.process(&s, &flags, nullptr, 1, cycle, &list);
      };
      for (uint32_t done = 0; done < rate * seconds; done += cycle) {
        feed(near, a);
        feed(far, b);
      }
      writer.waitUntilWritten();
      frames += writer.framesWritten();
    }
    unlink(path.c_str());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterPipelineTwoMonoSources)->Unit(benchmark::kMillisecond)->UseRealTime();

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// A dual recording as the recorder makes it with its default settings for each file type: the
// two virtual devices' 48 kHz float cycles of 512 frames, converted, mixed and written as a
// stereo 44.1 kHz file (WAV 16-bit; MP3 128 kbit/s; M4A). One iteration is 60 s of a call.
// x_realtime: audio seconds written per second; core_share: the share of one core the
// recording costs (CPU seconds of every thread per second of audio), so a one-hour recording
// costs 3600 x core_share CPU seconds.
void BM_DualRecording(benchmark::State& state, const std::string& type) {
  constexpr uint32_t cycle = 512, seconds = 60;
  std::vector<float> a(cycle), b(cycle);
  const auto format = coreaudio::makeLinearPCM(48000, 1, 32, true, false);
  double audio = 0, cpu = 0;
  uint64_t n = 0;
  for (auto _ : state) {
    const std::string path = scratchPath();
    const double cpuBefore = processCpuSeconds();
    {
      std::unique_ptr<mergedFileWriter> writer;
      if (type == "WAV") writer = std::make_unique<mergedWavFileWriter>(path, "UTF-8", 2, 16, 44100);
      if (type == "MP3") writer = std::make_unique<mergedMp3FileWriter>(path, "UTF-8", 2, 44100, 128, 2);
      if (type == "M4A") writer = std::make_unique<mergedM4aFileWriter>("", path, 2, 44100);
      benchSource near(format), far(format);
      writer->prepare(&near);
      writer->prepare(&far);
      auto feed = [&](benchSource& s, std::vector<float>& samples, double frequency) {
        for (uint32_t i = 0; i < cycle; ++i) samples[i] = float(0.3 * std::sin(2 * M_PI * frequency * double(n + i) / 48000));
        writer->waitForRoom(&s, cycle, std::chrono::seconds(5));
        coreaudio::AudioBufferList list;
        list.mNumberBuffers = 1;
        list.mBuffers[0] = {1, cycle * 4, samples.data()};
        uint32_t flags = 0;
        writer->process(&s, &flags, nullptr, 1, cycle, &list);
      };
      for (uint32_t done = 0; done < 48000 * seconds; done += cycle, n += cycle) {
        feed(near, a, 440);
        feed(far, b, 1000);
      }
      writer->stop(&near);
      writer->stop(&far);
      writer->waitUntilWritten();
      audio += double(writer->framesWritten()) / 44100;
    }
    cpu += processCpuSeconds() - cpuBefore;
    unlink(path.c_str());
  }
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
  state.counters["core_share_pct"] = audio > 0 ? 100 * cpu / audio : 0;
  state.counters["cpu_s_per_hour"] = audio > 0 ? 3600 * cpu / audio : 0;
}
BENCHMARK_CAPTURE(BM_DualRecording, WAV, std::string("WAV"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DualRecording, MP3, std::string("MP3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DualRecording, M4A, std::string("M4A"))->Unit(benchmark::kMillisecond)->UseRealTime();

// One capture cycle's chain as the I/O thread runs it: the gain unit, then the writer converting
// 512 frames of 48 kHz stereo float to 44.1 kHz 16-bit and queueing them.
void BM_CaptureCycleWithGain(benchmark::State& state) {
  constexpr uint32_t cycle = 512;
  const std::string path = scratchPath();
  {
    mergedWavFileWriter writer(path, "UTF-8", 2, 16, 44100);
    agcUnit gain;
    benchSource source(coreaudio::makeLinearPCM(48000, 2, 32, true, false));
    writer.prepare(&source);  // as the capture unit does before it starts
    std::vector<float> left(cycle, 0.25f), right(cycle, -0.25f);
    coreaudio::AudioBufferList list;
    list.mNumberBuffers = 2;
    uint64_t cycles = 0;
    for (auto _ : state) {
      // Let the writer thread catch up now and then (untimed), so that every timed cycle really
      // converts and queues instead of finding a full queue.
      if (++cycles % 64 == 0) {
        state.PauseTiming();
        writer.waitUntilWritten();
        state.ResumeTiming();
      }
      list.mBuffers[0] = {1, cycle * 4, left.data()};
      list.mBuffers[1] = {1, cycle * 4, right.data()};
      uint32_t flags = 0;
      gain.process(&source, &flags, nullptr, 1, cycle, &list);
      benchmark::DoNotOptimize(writer.process(&source, &flags, nullptr, 1, cycle, &list));
      std::fill(left.begin(), left.end(), 0.25f);
    }
    state.counters["dropped_frames"] = double(writer.framesDropped());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_CaptureCycleWithGain);

}  // namespace

BENCHMARK_MAIN();
