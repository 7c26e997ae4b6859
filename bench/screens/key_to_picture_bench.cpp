// Time from a key reaching the screen manager to the new picture leaving for the handset: the
// screen's handling, the drawing of the whole screen, and a copy of the picture's rows standing
// in for the device's conversion. Reports the median and the 99th percentile per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "controlcenter/screens/resources.h"

namespace {

using namespace screens;

class PackingDevice : public ScreenDevice {
 public:
  void setScreen(const graphics::Image& image) override {
    for (int row = 0; row < image.height(); ++row)
      std::memcpy(page.data() + row * image.bytesPerRow(), image.rowBytes(row), image.bytesPerRow());
    benchmark::DoNotOptimize(page.data());
  }
  void lighton() override {}
  void lightoff() override {}
  void setRingStyle(int32_t) override {}
  int32_t getRingStyle() override { return 1; }
  void ringPreview() override {}
  void ringon() override {}
  void ringoff() override {}
  float getKeyToneVolume() override { return 0.5f; }
  void setKeyToneVolume(float) override {}
  void playKeyTone() override {}
  float getVolume() override { return volume; }
  void setVolume(float v) override { volume = v; }

  std::vector<uint8_t> page = std::vector<uint8_t>(64 * 16);
  float volume = 0.5f;
};

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

std::shared_ptr<ScreenManager> managerWithDevice() {
  resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
  static kro::KRORecorderController remote;  // commands go nowhere
  remote.setCommandChannel([](const std::string&) {});
  RecorderController::setRemote(&remote);
  auto manager = ScreenManager::initWithDefaults();
  manager->setDevice(std::make_shared<PackingDevice>());
  return manager;
}

// Volume keys on the volume screen: a step, then bars and title redrawn.
void BM_VolumeKeyToPicture(benchmark::State& state) {
  auto manager = managerWithDevice();
  manager->pushScreen(std::make_shared<VolumeScreen>(*manager));
  std::vector<double> micros;
  bool up = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    up ? manager->onVolUp() : manager->onVolDown();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    up = !up;
  }
  report(state, micros);
}
BENCHMARK(BM_VolumeKeyToPicture);

// A recorder reply that replaces the recording screen: clearing, removal, push, text redrawn.
void BM_RecorderStatusToPicture(benchmark::State& state) {
  auto manager = managerWithDevice();
  RecorderController* recorder = RecorderController::getInstance();
  recorder->setScreenManager(manager);
  std::vector<double> micros;
  bool paused = false;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    recorder->handleRecorderResponseMessage(paused ? "STATUS RECORDING" : "STATUS RECORDING_PAUSE");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    paused = !paused;
  }
  recorder->removeScreenManager(manager.get());
  report(state, micros);
}
BENCHMARK(BM_RecorderStatusToPicture);

}  // namespace

BENCHMARK_MAIN();
