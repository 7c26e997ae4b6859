// Time from a key report of the screen handset to the new picture arriving in the simulated
// handset's display memory: the key matrix and long-press bookkeeping, the screen's handling and drawing, the page conversion, and the display
// transfer. Reports the median and the 99th percentile per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

namespace {

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

struct Rig {
  Rig() {
    // Settings go to a scratch home, never the user's.
    const auto home = std::filesystem::temp_directory_path() / "kavro-handsets-bench";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
    remote.setCommandChannel([](const std::string&) {});
    screens::RecorderController::setRemote(&remote);
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    handset.plugIn();
    const auto refs = handset.hidRefs();
    phone.initWithDevice(uint32_t(refs[0]));
    phone.startWith2ndRef(refs[1]);
    // The screen manager comes a second after the start.
    foundation::RunLoop::current().runUntil([this] { return phone.screenManager() != nullptr; }, foundation::seconds(5));
    if (!phone.screenManager()) fprintf(stderr, "no screen manager\n");
    screens::SkypeController::getInstance()->skypeAttached();  // the idle screen, which takes keys
  }
  // One key report as the command object hands it over, until the picture it causes has
  // reached the panel's memory.
  double press(uint8_t code) {
    const int before = handset.pagesShown();
    const auto start = std::chrono::steady_clock::now();
    phone.hidKeyNotification(code, 0);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (handset.pagesShown() == before) fprintf(stderr, "no picture for key %x\n", code);
    return micros;
  }

  kro::KRORecorderController remote;
  std::shared_ptr<sim::SimAudioHost> host;
  handsets::Kite2v2Handset handset{0x14300000};
  kro::KROPhoneKite2v2 phone;
};

Rig& rig() {
  static Rig* instance = new Rig;
  return *instance;
}

// Record opens the begin-recording screen, No closes it again: a push and a pop, each drawn.
void BM_RecordKeyToDisplay(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    screens::RecorderController::getInstance()->handleRecorderResponseMessage("PING");  // a recorder is there
    state.ResumeTiming();
    micros.push_back(r.press(0x41));
    micros.push_back(r.press(0x32));
  }
  report(state, micros);
}
BENCHMARK(BM_RecordKeyToDisplay);

// Volume keys: the volume screen, a step (stored in the settings), bars redrawn.
void BM_VolumeKeyToDisplay(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> micros;
  bool up = true;
  for (auto _ : state) {
    micros.push_back(r.press(up ? 0x42 : 0x12));
    up = !up;
  }
  report(state, micros);
}
BENCHMARK(BM_VolumeKeyToDisplay);

}  // namespace

BENCHMARK_MAIN();
