// Time from a key reaching the screen manager to the new picture leaving for the handset: the
// screen's handling, the drawing of the whole screen, and a copy of the picture's rows standing
// in for the device's conversion. Reports the median and the 99th percentile per key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SkypeController.h"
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

// The long lists: Down on the contact list of 500 contacts (the record looked up, the row
// redrawn) and on the call log of 1,000 missed calls (the record looked up, the partner's status,
// the row redrawn, the seen flag sent to a Skype that answers nothing).
void fileLongLists() {
  SkypeController* model = SkypeController::getInstance();
  model->setCommandSender([](const std::string&) -> Text { return std::nullopt; });
  for (int i = 0; i < 500; ++i) {
    auto contact = std::make_shared<contactInfo>();
    contact->setHandle("user" + std::to_string(i));
    contact->setDispName("User Number " + std::to_string(i));
    contact->setStatus(i % 3 == 0 ? 5 : 4);
    contact->setBuddyStatus(3);
    model->classifyContact(contact);
  }
  for (int i = 0; i < 1000; ++i) {
    auto call = std::make_shared<callInfo>();
    call->setCallID(std::to_string(1000 + i));
    call->setType(2);
    call->setStatus(8);
    call->setPartnerHandle("user" + std::to_string(i % 500));
    call->setPartnerName("User Number " + std::to_string(i % 500));
    call->setTimestamp(std::to_string(1700000000 + i));
    call->setConfID("0");
    model->classifyCall(call);
  }
}

template <class Screen>
void listKeyToPicture(benchmark::State& state, int32_t listArgument) {
  auto manager = managerWithDevice();
  fileLongLists();
  manager->pushScreen(std::make_shared<Screen>(listArgument));
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    manager->onDown();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, micros);
}

void BM_ContactListKeyToPicture(benchmark::State& state) {
  listKeyToPicture<ContactListScreen>(state, ContactListScreen::kAllContacts);
}
BENCHMARK(BM_ContactListKeyToPicture);

void BM_CallLogKeyToPicture(benchmark::State& state) { listKeyToPicture<CallListScreen>(state, CallListScreen::kMissed); }
BENCHMARK(BM_CallLogKeyToPicture);

}  // namespace

BENCHMARK_MAIN();
