// The key path of kite.2: from a key report of the handset to the controller's key entry on the
// main run loop (the poller reads it, hands it over without waiting, the main loop runs it). The
// protocol's own pauses are zeroed, so what is measured is our work and the hand-over.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "console/SkypeController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"

namespace {

class CountingController : public kite2::SkypeController {
 public:
  CountingController(Options options) : SkypeController(nullptr, std::move(options)) {}
  std::atomic<uint64_t> keys{0};

 protected:
  void hidKeyEntry(const kite2::HandsetRecordPtr&, uint16_t key) override {
    if (key != kite2::HIDCommand::kFirmwareNotice) keys.fetch_add(1, std::memory_order_release);
  }
};

void BM_KeyReportToKeyEntryOnTheMainLoop(benchmark::State& state) {
  auto handset = displayhandset::DisplayHandset::plug();
  kite2::SkypeController::Options options;
  options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
  options.timing = kite2::HIDCommandTiming::zeroed();
  auto controller = std::make_shared<CountingController>(std::move(options));
  controller->awakeFromNib();
  auto& loop = foundation::RunLoop::main();
  loop.runUntil([&] { return controller->_getHidCommand() && controller->_getHidCommand()->fwVersion(); },
                foundation::seconds(5));
  for (auto _ : state) {
    const uint64_t seen = controller->keys.load(std::memory_order_acquire);
    const auto start = std::chrono::steady_clock::now();
    handset->pressKey(0xB3);
    // The main loop sleeps until the hand-over wakes it, as a program's loop does.
    loop.runUntil([&] { return controller->keys.load(std::memory_order_acquire) != seen; }, foundation::seconds(1));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  controller->applicationShouldTerminate();
}
BENCHMARK(BM_KeyReportToKeyEntryOnTheMainLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
