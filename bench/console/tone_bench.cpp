// The key and DTMF tone generator's work per device cycle, as the real-time I/O thread does it:
// the two sines synthesised, the channels scaled and copied into the device's buffers.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/DTMF_Buffer.h"

namespace {

using kite2::DTMF_Buffer;

// One cycle of `frames` stereo frames, the tone sounding throughout (its key set anew whenever
// its samples run out).
void BM_ToneCycle(benchmark::State& state) {
  const auto frames = uint32_t(state.range(0));
  auto generator = DTMF_Buffer::initWithOutputSampleRate(48000, 2, 8192);
  std::vector<float> left(frames), right(frames);
  coreaudio::AudioBufferList list;
  list.mNumberBuffers = 2;
  list.mBuffers[0] = {1, uint32_t(frames * sizeof(float)), left.data()};
  list.mBuffers[1] = {1, uint32_t(frames * sizeof(float)), right.data()};
  uint32_t produced = 0;
  generator->setDTMF_Key('5');
  for (auto _ : state) {
    if ((produced += frames) >= DTMF_Buffer::kToneSamples) {
      generator->setDTMF_Key('5');
      produced = 0;
    }
    generator->readToAudioBufferList(&list, {});
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_ToneCycle)->Arg(256)->Arg(1024)->Arg(8192);

}  // namespace

BENCHMARK_MAIN();
