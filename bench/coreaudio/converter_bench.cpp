// Cost of one I/O cycle (512 frames) through a format converter: the capture side's
// float stereo -> 16-bit mono with resampling, and the playback side's 16-bit -> float.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/coreaudio/AudioConverter.h"

using namespace coreaudio;

namespace {

void convertCycles(benchmark::State& state, const AudioStreamBasicDescription& from,
                   const AudioStreamBasicDescription& to) {
  constexpr uint32_t kFrames = 512;
  std::unique_ptr<AudioConverter> converter;
  AudioConverter::create(from, to, converter);
  const uint32_t inBuffers = (from.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? from.mChannelsPerFrame : 1;
  std::vector<std::vector<uint8_t>> in(inBuffers, std::vector<uint8_t>(kFrames * from.mBytesPerFrame));
  for (auto& b : in)
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(std::lround(100 * std::sin(double(i))));
  AudioBufferList inList;
  inList.mNumberBuffers = inBuffers;
  for (uint32_t i = 0; i < inBuffers; ++i) inList.mBuffers[i] = AudioBuffer{1, uint32_t(in[i].size()), in[i].data()};
  std::vector<uint8_t> out(4 * kFrames * to.mBytesPerFrame * to.mChannelsPerFrame);
  for (auto _ : state) {
    AudioBufferList outList;
    outList.mNumberBuffers = 1;
    outList.mBuffers[0] = AudioBuffer{1, uint32_t(out.size()), out.data()};
    uint32_t produced = uint32_t(out.size() / to.mBytesPerFrame);
    converter->convertComplexBuffer(kFrames, &inList, &produced, &outList);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_CaptureToWriter(benchmark::State& state) {
  convertCycles(state, makeLinearPCM(48000, 2, 32, true, false), makeLinearPCM(44100, 1, 16, false, false));
}
void BM_FileToDevice(benchmark::State& state) {
  convertCycles(state, makeLinearPCM(48000, 1, 16, false, true), makeLinearPCM(48000, 2, 32, true, true));
}

}  // namespace

BENCHMARK(BM_CaptureToWriter);
BENCHMARK(BM_FileToDevice);
BENCHMARK_MAIN();
