// The handset command protocol against the firmware model, with the protocol's own pauses
// zeroed so that what is measured is our work: how many reports a second the sender pushes
// through the simulated handset (each acknowledged before the next goes), and how long a key
// report takes from the handset to the key callback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "console/HIDCommand.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"

namespace {

struct Rig {
  std::unique_ptr<displayhandset::DisplayHandset> handset = displayhandset::DisplayHandset::plug();
  std::unique_ptr<kite2::HIDCommand> command =
      vardausb::P_HIDCommand::create<kite2::HIDCommand>(handset->deviceRef(), kite2::HIDCommandTiming::zeroed());
  std::atomic<uint64_t> keys{0};

  Rig() {
    command->start([this](const std::any&, uint16_t key) {
      if (key != kite2::HIDCommand::kFirmwareNotice) keys.fetch_add(1, std::memory_order_release);
    });
    while (!command->fwVersion()) std::this_thread::yield();
  }
};

Rig& rig() {
  static Rig* shared = new Rig;  // lives to the end of the process, like a running console
  return *shared;
}

void BM_SenderReportsThroughHandset(benchmark::State& state) {
  Rig& r = rig();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const int target = r.handset->counters().groups + batch;
    for (int i = 0; i < batch; ++i) r.command->sendGeneralCommand(i % 2 ? 0x95 : 0x96, 0, 0);
    while (r.handset->counters().groups < target) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["reports/s"] = benchmark::Counter(static_cast<double>(state.iterations() * batch),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SenderReportsThroughHandset)->Arg(100)->UseRealTime();

void BM_KeyReportToCallback(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    const uint64_t seen = r.keys.load(std::memory_order_acquire);
    const auto start = std::chrono::steady_clock::now();
    r.handset->pressKey(0xB3);
    while (r.keys.load(std::memory_order_acquire) == seen) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_KeyReportToCallback)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
