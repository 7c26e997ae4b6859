// A synchronous Skype command round trip over the session bus: SkypeAPI::sendSkypeCommand against
// the program skypesim, on a dbus-daemon of the benchmark's own. Reports the median and the 99th
// percentile of single round trips (counters median_us, p99_us) besides the usual mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/support/ProcessSupport.h"
#include "tests/simulators/skype/SkypeTestSupport.h"

namespace {

using foundation::Clock;

// Picks one sample without interpolating: the index is p times the count, cut to a whole number
// and capped at the last element. Five samples at 0.5 give index 2, the middle one; four also give
// 2, the upper of the two middle ones. The vector must not be empty, or size() - 1 would wrap; the
// caller checks that.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_SkypeRoundTrip(benchmark::State& state) {
  std::vector<double> micros;
  // Up to 65536 samples, no reallocation falls into the mean, which times the whole loop body.
  micros.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = skypeapi::SkypeAPI::sendSkypeCommand("GET AUDIO_IN");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!reply) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  if (!micros.empty()) {
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
  }
}
// Real time is measured because a round trip includes waiting for another process, which this
// thread's CPU time leaves out.
BENCHMARK(BM_SkypeRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kavro::test::PrivateSessionBus bus;
  if (!bus.running()) {
    std::fprintf(stderr, "cannot start a dbus-daemon\n");
    return 1;
  }
  kavro::test::RecordingDelegate delegate;
  skypeapi::SkypeAPI::setSkypeDelegate(&delegate);
  kavro::test::ChildProcess sim({SKYPESIM_PROGRAM});
  auto& loop = foundation::RunLoop::current();
  if (!loop.runUntil([&] { return skypeapi::SkypeAPI::isSkypeAvailable(); }, foundation::seconds(10))) {
    std::fprintf(stderr, "skypesim did not come up\n");
    return 1;
  }
  // The delegate hears of the attachment while the loop runs, so the benchmarks must not start
  // before that.
  skypeapi::SkypeAPI::connect();
  if (!loop.runUntil([&] { return delegate.has("attach 1"); }, foundation::seconds(10))) {
    std::fprintf(stderr, "could not attach\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sim.terminate();
  return 0;
}
