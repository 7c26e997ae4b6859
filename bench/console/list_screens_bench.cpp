// Key to picture on the handset's list screens: from a Down key report of the older display
// handset to the last report of the new picture taken by the handset, with the user's lists as
// large as they come: 500 contacts, and 1,000 dialed calls. The Skype client is the simulator in
// this process; the protocol's own pauses are zeroed, so what is measured is the console's work
// (the list, the drawing, the text rendering) and the reports. Reports the median and the 99th
// percentile per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/SkypeController.h"
#include "console/skype/SkypeManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "simulators/skype/InProcessTransport.h"
#include "simulators/skype/SkypeSimulator.h"

namespace {

constexpr uint8_t kLeftSoft = 0x1A, kRightSoft = 0x1B, kDown = 0x1E, kRed = 0x20;
constexpr size_t kContacts = 500, kCalls = 1000;

class View : public kite2::MainWindowView {
 public:
  void setStatusText(const std::string&) override {}
  void setStatusIcon(const std::filesystem::path&) override {}
  bool isVisible() const override { return true; }
  void makeKeyAndOrderFront() override {}
  void miniaturize() override {}
};

class KeyCountingController : public kite2::SkypeController {
 public:
  KeyCountingController(kite2::MainWindowView* view, Options options) : SkypeController(view, std::move(options)) {}
  std::atomic<uint64_t> keys{0};

 protected:
  void hidKeyEntry(const kite2::HandsetRecordPtr& record, uint16_t key) override {
    SkypeController::hidKeyEntry(record, key);
    keys.fetch_add(1, std::memory_order_release);
  }
};

// The console attached to the simulated client whose lists are loaded, on the idle screen.
struct Console {
  Console() {
    sim.setCurrentUserHandle("kavrotest");
    for (size_t i = 0; i < kContacts; ++i) {
      const std::string handle = "user" + std::to_string(i);
      sim.addUser({handle, "Contact " + std::to_string(kContacts - i), "", i % 3 ? "ONLINE" : "OFFLINE", 3});
    }
    for (size_t i = 0; i < kCalls; ++i) {
      const std::string call = "CALL " + std::to_string(1000 + i);
      sim.apply(call + " PARTNER_HANDLE user" + std::to_string(i % kContacts));
      sim.apply(call + " TYPE OUTGOING_P2P");
      sim.apply(call + " STATUS FINISHED");
    }
    skypeapi::SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(sim));
    handset = displayhandset::DisplayHandset::plug();
    kite2::SkypeController::Options options;
    options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
    options.timing = kite2::HIDCommandTiming::zeroed();
    options.skypeManagerFactory = [] { return kite2::SkypeManager::createInstance(); };
    controller = std::make_shared<KeyCountingController>(&view, std::move(options));
    controller->awakeFromNib();
    controller->applicationDidFinishLaunching();
    loop.runUntil([&] {
      const auto manager = std::dynamic_pointer_cast<kite2::SkypeManager>(controller->_getSkypeManager());
      const auto calls = manager ? manager->getSkypeCallList() : nullptr;
      const auto contacts = manager ? manager->getContactList() : nullptr;
      return calls && calls->getAllCallListCount() == kCalls && calls->checkAllItemsUpdateOk() && contacts &&
             contacts->getSkypeUserList().size() == kContacts && idle();
    }, foundation::seconds(120));
    if (std::getenv("KAVRO_BENCH_TRACE")) {
      const auto manager = std::dynamic_pointer_cast<kite2::SkypeManager>(controller->_getSkypeManager());
      const auto calls = manager ? manager->getSkypeCallList() : nullptr;
      const auto contacts = manager ? manager->getContactList() : nullptr;
      std::fprintf(stderr, "loaded: %zu calls, %zu contacts, idle %d, state %u\n", calls ? calls->getAllCallListCount() : 0,
                   contacts ? contacts->getSkypeUserList().size() : 0, int(idle()), controller->screenState());
    }
  }
  bool idle() const {
    const auto command = controller->_getHidCommand();
    return command && command->queuedCommandCount() == 0 && controller->pendingResponses() == 0;
  }
  // One key, until the controller took it and the handset took the last report it caused. The
  // main loop is turned without sleeping: the sender's progress wakes no loop.
  void press(uint8_t key) {
    const uint64_t seen = controller->keys.load(std::memory_order_acquire);
    handset->pressKey(key);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(controller->keys.load(std::memory_order_acquire) != seen && idle()) &&
           std::chrono::steady_clock::now() < deadline) {
      loop.runUntilIdle();
      std::this_thread::yield();
    }
  }
  void measure(benchmark::State& state, uint8_t key) {
    std::vector<double> micros;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      press(key);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(seconds);
      micros.push_back(seconds * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }

  foundation::RunLoop& loop = foundation::RunLoop::main();
  skypesim::SkypeSimulator sim;
  std::unique_ptr<displayhandset::DisplayHandset> handset;
  View view;
  std::shared_ptr<KeyCountingController> controller;
};

// One console for every benchmark, loaded once; it lives until the process ends.
Console& shared() {
  static Console* console = new Console;
  console->press(kRed);  // from any screen back to the idle screen
  return *console;
}

void BM_DownKeyToPictureInAListOf500Contacts(benchmark::State& state) {
  Console& console = shared();
  console.press(kDown);  // the idle screen's Down key opens all contacts
  console.measure(state, kDown);
}
BENCHMARK(BM_DownKeyToPictureInAListOf500Contacts)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DownKeyToPictureInAListOf1000Calls(benchmark::State& state) {
  Console& console = shared();
  console.press(kRightSoft);  // the idle screen's right soft key opens the dialed calls
  console.measure(state, kDown);
}
BENCHMARK(BM_DownKeyToPictureInAListOf1000Calls)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SelectKeyToDetailInAListOf1000Calls(benchmark::State& state) {
  Console& console = shared();
  console.press(kRightSoft);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    console.press(kLeftSoft);  // the detail
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    console.press(kRightSoft);  // back to the list
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectKeyToDetailInAListOf1000Calls)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
