// One local notification posted to ten observers of its name, with other names observed too
// (as in the control center, where many objects observe different names).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace {

void BM_PostToTenObservers(benchmark::State& state) {
  foundation::NotificationCenter center;
  int observers[20];
  long delivered = 0;
  for (int i = 0; i < 10; ++i)
    center.addObserver(&observers[i], "SkypeIncomingMessage", [&](const foundation::Notification&) { ++delivered; });
  for (int i = 10; i < 20; ++i)
    center.addObserver(&observers[i], "Other" + std::to_string(i), [&](const foundation::Notification&) { ++delivered; });
  const std::string text = "AUDIO_IN KAVRO Microphone with tovaCAP";
  for (auto _ : state) center.post("SkypeIncomingMessage", text);
  benchmark::DoNotOptimize(delivered);
  state.counters["deliveries"] = static_cast<double>(delivered);
}
BENCHMARK(BM_PostToTenObservers);

}  // namespace

BENCHMARK_MAIN();
