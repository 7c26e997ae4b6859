// kite.2's application controller on the simulated host and the virtual clock, with a recording
// main window, a recording Skype link and the older display handset's firmware model. Keys and
// Skype results that reach the controller are recorded, with the thread they arrived on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/SkypeController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"

namespace kite2::test {

class RecordingWindow : public MainWindowView {
 public:
  void setStatusText(const std::string& text) override { texts.push_back(text); }
  void setStatusIcon(const std::filesystem::path& image) override { icons.push_back(image.filename().string()); }
  bool isVisible() const override { return visible; }
  void makeKeyAndOrderFront() override {
    visible = true;
    ++broughtForward;
  }

  std::vector<std::string> texts, icons;
  bool visible = true;
  int broughtForward = 0;
};

// Every call the controller makes on a handset's Skype link.
class RecordingSkypeLink : public HandsetSkypeLink {
 public:
  void registerSkypeResponseNotification(ResponseCallback callback) override {
    std::lock_guard lock(m_lock);
    response = std::move(callback);
  }
  void registerSkypeConnectedNotification(ConnectedCallback callback) override {
    std::lock_guard lock(m_lock);
    connected = std::move(callback);
  }
  void connect() override { note("connect"); }
  void startTimerToCheckConnection() override { note("check"); }
  void disconnect() override { note("disconnect"); }
  void ClearAllData() override { note("clear"); }
  void sendSkypeCommand(const std::string& text) override { note(text); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  ResponseCallback response;
  ConnectedCallback connected;

 private:
  void note(std::string call) {
    std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(call));
  }
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class TestController : public SkypeController {
 public:
  TestController(MainWindowView* view, Options options) : SkypeController(view, std::move(options)) {}

  struct Key {
    uint32_t deviceRef;
    uint16_t key;
    bool onMainThread;
  };
  std::vector<Key> keys;  // main thread only
  std::atomic<int> results{0};

 protected:
  void hidKeyEntry(const HandsetRecordPtr& record, uint16_t key) override {
    keys.push_back({record->deviceRef, key, foundation::RunLoop::isMainThread()});
  }
  void dispatchResponse(const HandsetRecordPtr&, int, int, const foundation::Value&) override { ++results; }
};

class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    host = sim::SimAudioHost::install();
    baselineReferences = sim::SimulatedRegistry::heldReferences();
  }
  void TearDown() override {
    if (controller) controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
  }

  // A controller of the bundle of kite.2, whose handsets get a recording Skype link each.
  void makeController(HIDCommandTiming timing = {}) {
    SkypeController::Options options;
    options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
    options.timing = timing;
    options.skypeManagerFactory = [this] {
      auto link = std::make_shared<RecordingSkypeLink>();
      links.push_back(link);
      return link;
    };
    options.handsetReport = [this](const HandsetRecord& record, bool attached) {
      reports.push_back((attached ? "+" : "-") + std::to_string(record.locationID.integerValue()));
    };
    controller = std::make_shared<TestController>(&window, std::move(options));
  }
  void start() {
    makeController();
    controller->awakeFromNib();
    controller->applicationDidFinishLaunching();
  }

  displayhandset::DisplayHandset& plug(uint32_t location, uint16_t productID = displayhandset::kProductID) {
    handsets[location] = displayhandset::DisplayHandset::plug({.productID = productID, .locationID = location});
    return *handsets[location];
  }
  // Lets the main loop run (arrivals, removals, keys) in virtual time until pred() holds.
  bool runUntil(const std::function<bool()>& pred, foundation::Clock::duration timeout = foundation::seconds(10)) {
    return foundation::RunLoop::main().runUntil(pred, timeout);
  }
  void settle() { foundation::RunLoop::main().runFor(std::chrono::milliseconds(300)); }
  std::vector<uint32_t> recordRefs() const {
    std::vector<uint32_t> refs;
    for (const auto& r : controller->hidInfos()) refs.push_back(r->deviceRef);
    return refs;
  }
  // Whether the handset's reports include the firmware query (the command object started).
  static bool queried(const displayhandset::DisplayHandset& handset) {
    for (const auto& r : handset.receivedReports())
      if (r[2] == 0x91) return true;
    return false;
  }

  std::shared_ptr<sim::SimAudioHost> host;
  int64_t baselineReferences = 0;
  RecordingWindow window;
  std::vector<std::shared_ptr<RecordingSkypeLink>> links;
  std::vector<std::string> reports;
  std::shared_ptr<TestController> controller;
  std::map<uint32_t, std::unique_ptr<displayhandset::DisplayHandset>> handsets;
};

}  // namespace kite2::test
