// Time from a key report of the screen handset to the new picture arriving in the simulated
// handset's display memory: the key matrix and long-press bookkeeping, the screen's handling and
// drawing (a volume step also stores the volume in the settings), the page conversion, and the
// display transfer. One benchmark per key of the matrix, each from a screen on which that key
// changes the picture; median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "bench/handsets/Latency.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/CallMissedScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/resources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

namespace {

// Raw codes of the key matrix: row in the high digit, column in the low one.
enum : uint8_t {
  kMute = 0x11, kVolumeDown = 0x12, kDigit2 = 0x13, kDigit3 = 0x14, kSharp = 0x15,
  kUp = 0x21, kDown = 0x22, kDigit1 = 0x23, kDigit7 = 0x24, kDigit0 = 0x25,
  kRight = 0x31, kNo = 0x32, kList = 0x33, kDigit6 = 0x34, kStar = 0x35,
  kRecord = 0x41, kVolumeUp = 0x42, kOut = 0x43, kDigit5 = 0x44, kDigit9 = 0x45,
  kLeft = 0x51, kYes = 0x52, kSkype = 0x53, kDigit4 = 0x54, kDigit8 = 0x55,
};

struct Rig {
  Rig() {
    bench::useScratchHome("kavro-handsets-bench");
    screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
    remote.setCommandChannel([](const std::string&) {});
    screens::RecorderController::setRemote(&remote);
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    handset.plugIn();
    const auto refs = handset.hidRefs();
    phone.initWithDevice(uint32_t(refs[0]));
    phone.startWith2ndRef(refs[1]);
    auto& loop = foundation::RunLoop::current();
    // The screen manager comes a second after the start, the idle screen with Skype's attach.
    loop.runUntil([this] { return phone.screenManager() != nullptr; }, foundation::seconds(5));
    if (!phone.screenManager()) std::fprintf(stderr, "no screen manager\n");
    screens::SkypeController::getInstance()->skypeAttached();
    loop.runUntil([this] { return manager().screenStack().size() == 1 && isIdle(); }, foundation::seconds(5));
    if (!isIdle()) std::fprintf(stderr, "no idle screen\n");
  }
  screens::ScreenManager& manager() { return *phone.screenManager(); }
  bool isIdle() { return dynamic_cast<screens::IdleScreen*>(manager().screenStack().front().get()) != nullptr; }
  // Back to the idle screen, whatever the last key opened.
  void toIdle() {
    while (manager().screenStack().size() > 1) manager().removeMe(manager().screenStack().back().get());
  }
  // One key report as the command object hands it over, until the picture it causes has
  // reached the panel's memory.
  double press(uint8_t code) {
    const int before = handset.pagesShown();
    const auto start = std::chrono::steady_clock::now();
    phone.hidKeyNotification(code, 0);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (handset.pagesShown() == before) std::fprintf(stderr, "no picture for key %x\n", code);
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

// The screen on which a key changes the picture; most keys open one from the idle screen.
std::function<void(Rig&)> setUpFor(uint8_t code) {
  switch (code) {
    case kVolumeUp:
    case kVolumeDown:
    case kMute:  // the volume screen: a step (stored in the settings), or mute
      return [](Rig& r) { r.press(kVolumeUp); };
    case kNo:  // a menu to close
      return [](Rig& r) { r.press(kLeft); };
    case kYes:  // a missed-call notice, whose Yes opens the call log
      return [](Rig& r) {
        r.manager().pushScreen(std::make_shared<screens::CallMissedScreen>(std::make_shared<screens::callInfo>(), r.manager()));
      };
    case kRecord:  // a recorder is there, so the begin-recording screen opens
      return [](Rig&) { screens::RecorderController::getInstance()->handleRecorderResponseMessage("PING"); };
    default:
      return [](Rig&) {};
  }
}

const char* keyName(uint8_t code) {
  switch (code) {
    case kMute: return "mute";
    case kVolumeDown: return "volume down";
    case kVolumeUp: return "volume up";
    case kUp: return "up";
    case kDown: return "down";
    case kLeft: return "left soft key";
    case kRight: return "right soft key";
    case kRecord: return "record";
    case kYes: return "yes";
    case kNo: return "no";
    case kList: return "list";
    case kSkype: return "skype";
    case kOut: return "out";
    case kStar: return "*";
    case kSharp: return "#";
    default: return "digit";
  }
}

void BM_KeyToPicture(benchmark::State& state) {
  Rig& r = rig();
  const auto code = uint8_t(state.range(0));
  state.SetLabel(keyName(code));
  const auto setUp = setUpFor(code);
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    r.toIdle();
    setUp(r);
    state.ResumeTiming();
    micros.push_back(r.press(code));
  }
  r.toIdle();
  bench::reportLatency(state, micros);
}
BENCHMARK(BM_KeyToPicture)
    ->ArgName("key")
    ->Args({kMute})->Args({kVolumeDown})->Args({kDigit2})->Args({kDigit3})->Args({kSharp})
    ->Args({kUp})->Args({kDown})->Args({kDigit1})->Args({kDigit7})->Args({kDigit0})
    ->Args({kRight})->Args({kNo})->Args({kList})->Args({kDigit6})->Args({kStar})
    ->Args({kRecord})->Args({kVolumeUp})->Args({kOut})->Args({kDigit5})->Args({kDigit9})
    ->Args({kLeft})->Args({kYes})->Args({kSkype})->Args({kDigit4})->Args({kDigit8});

// A held volume key: steps come one after the other on the volume screen, each stored.
void BM_VolumeKeyBurst(benchmark::State& state) {
  Rig& r = rig();
  r.toIdle();
  r.press(kVolumeUp);
  std::vector<double> micros;
  bool up = true;
  for (auto _ : state) {
    micros.push_back(r.press(up ? kVolumeUp : kVolumeDown));
    up = !up;
  }
  r.toIdle();
  bench::reportLatency(state, micros);
}
BENCHMARK(BM_VolumeKeyBurst);

}  // namespace

BENCHMARK_MAIN();
