// Time from a key of the LUMA or the Tarn (the handset's input report) to the Skype command it
// causes: the report's delivery on the run loop, the message layer (counter, acknowledgement), the
// key's name or code, the call state asked for, and the command handed to the Skype transport.
// The clock is virtual, so the protocol's own pauses (the LUMA keeps its reports 10 ms apart)
// cost nothing here; median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/handsets/Latency.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "platform/skypeapi/SkypeTransport.h"
#include "simulators/handsets/luma/LumaHandset.h"
#include "simulators/handsets/tarn/TarnHandset.h"

namespace {

// A Skype client that attaches and counts the commands it is sent.
class CountingSkype : public skypeapi::SkypeTransport {
 public:
  void open(Events) override {}
  void close() override {}
  bool isSkypeAvailable() override { return true; }
  std::optional<std::string> invoke(const std::string& command) override {
    ++commands;
    if (command.rfind("NAME ", 0) == 0) return std::string("OK");
    if (command.rfind("PROTOCOL ", 0) == 0) return command;
    return std::nullopt;
  }
  void invokeAsync(const std::string& command, Reply done) override { done(invoke(command)); }
  size_t commands = 0;
};

struct Rig {
  Rig() {
    bench::useScratchHome("kavro-plain-hid-bench");
    foundation::Clock::useVirtual();
    skypeapi::SkypeAPI::setTransport(skype);
    screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    luma.plugIn();
    tarn.plugIn();
    controller = kro::KROControlCenter::create();
    loop().runFor(foundation::seconds(10));
    if (controller->phoneMonitor()->connectedPhones().size() != 2) std::fprintf(stderr, "handsets not listed\n");
  }
  static foundation::RunLoop& loop() { return foundation::RunLoop::main(); }
  // One key of a handset until its command has reached Skype; the next press comes later than a
  // double click would.
  double press(handsets::SimulatedHandset& handset, uint32_t code) {
    loop().runFor(foundation::seconds(0.5));
    const size_t before = skype->commands;
    const auto start = std::chrono::steady_clock::now();
    handset.pressKey(code);
    while (skype->commands == before && loop().runUntilIdle() > 0) {
    }
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (skype->commands == before) std::fprintf(stderr, "no command for key %x\n", code);
    handset.releaseKey(code);
    loop().runUntilIdle();
    return micros;
  }

  std::shared_ptr<CountingSkype> skype = std::make_shared<CountingSkype>();
  std::shared_ptr<sim::SimAudioHost> host;
  handsets::LumaHandset luma{0x14100000};
  handsets::TarnHandset tarn{0x14200000};
  std::shared_ptr<kro::KROControlCenter> controller;
};

Rig& rig() {
  static Rig* instance = new Rig;
  return *instance;
}

// LUMA's mute key: a keypad message, its name, "SET MUTE ON".
void BM_LumaKeyToSkype(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(r.press(r.luma, handsets::LumaHandset::kMuteKey));
  bench::reportLatency(state, micros);
}
BENCHMARK(BM_LumaKeyToSkype)->Iterations(2000);

// Tarn's call key with no call: its code acknowledged, the calls asked, "BTN_RELEASED YES".
void BM_TarnKeyToSkype(benchmark::State& state) {
  Rig& r = rig();
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(r.press(r.tarn, handsets::TarnHandset::kCallKey));
  bench::reportLatency(state, micros);
}
BENCHMARK(BM_TarnKeyToSkype)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
