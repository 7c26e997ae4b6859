// kite.2's application controller on the simulated host and the virtual clock, with a recording
// main window, a recording Skype link and the older display handset's firmware model. Keys and
// Skype results that reach the controller are recorded, with the thread they arrived on.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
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
  void miniaturize() override { ++miniaturized; }
  void showAudioDevices(const AudioDeviceMenus& shown) override { menus = shown; }
  // The preference pages asked for (this window has none to show).
  bool selectTabPage(int page) override {
    pages.push_back(page);
    return false;
  }

  std::vector<std::string> texts, icons;
  bool visible = true;
  int broughtForward = 0;
  int miniaturized = 0;
  AudioDeviceMenus menus;  // the audio page's pop-ups as last shown
  std::vector<int> pages;
};

// Every call the controller makes on a handset's Skype link: texts handed straight to the client
// as they are, queued ones as "queued <text>", the list refreshes and the other calls by name.
class RecordingSkypeLink : public HandsetSkypeLink {
 public:
  void registerSkypeResponseNotification(ResponseCallback callback, std::any refcon) override {
    std::lock_guard lock(m_lock);
    response = std::move(callback);
    responseRefcon = std::move(refcon);
  }
  void registerSkypeConnectedNotification(ConnectedCallback callback, std::any refcon) override {
    std::lock_guard lock(m_lock);
    connected = std::move(callback);
    connectedRefcon = std::move(refcon);
  }
  void connect() override { note("connect"); }
  void startTimerToCheckConnection() override { note("check"); }
  void disconnect() override { note("disconnect"); }
  void ClearAllData() override { note("clear"); }
  void sendSkypeCommand(const std::string& text) override { note(text); }
  void sendAsyncCommand(const std::string& text) override { note("queued " + text); }
  void setAudioInDevice(const std::string& device) override { note("queued SET AUDIO_IN " + device); }
  void setAudioOutDevice(const std::string& device) override { note("queued SET AUDIO_OUT " + device); }
  bool queryCountOfMissCalls() override { return note("queryCountOfMissCalls"); }
  bool UpdateVM() override { return note("UpdateVM"); }
  bool updateContacts() override { return note("updateContacts"); }
  bool updateContactGroup() override { return note("updateContactGroup"); }
  bool UpdateCallsList() override { return note("UpdateCallsList"); }
  void waitForWorkers() override { note("waitForWorkers"); }

  // A result or the attach, as the link reports them (with the refcon it was given).
  void respond(int32_t result, int32_t status, const foundation::Value& param) { response(responseRefcon, result, status, param); }
  void attached() { connected(connectedRefcon); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  ResponseCallback response;
  ConnectedCallback connected;
  std::any responseRefcon, connectedRefcon;

 private:
  bool note(std::string call) {
    std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(call));
    return true;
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

  // A result as the response thread worked it off, with the name of the thread it ran on.
  struct Result {
    HandsetRecordPtr record;
    int code, status;
    foundation::Value param;
    std::string thread;
  };
  std::vector<Result> dispatched() const {
    std::lock_guard lock(m_resultsLock);
    return m_dispatched;
  }
  bool hasDispatched(int code) const {
    const auto all = dispatched();
    return std::any_of(all.begin(), all.end(), [code](const Result& r) { return r.code == code; });
  }

 protected:
  void hidKeyEntry(const HandsetRecordPtr& record, uint16_t key) override {
    keys.push_back({record->deviceRef, key, foundation::RunLoop::isMainThread()});
    if (handleResults) SkypeController::hidKeyEntry(record, key);
  }
  void dispatchResponse(const HandsetRecordPtr& record, int code, int status, const foundation::Value& param) override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (handleResults) SkypeController::dispatchResponse(record, code, status, param);
    {
      std::lock_guard lock(m_resultsLock);
      m_dispatched.push_back({record, code, status, param, name});
    }
    ++results;
  }

 public:
  // Results and keys are only recorded unless this is set.
  std::atomic<bool> handleResults{false};

 private:
  mutable std::mutex m_resultsLock;
  std::vector<Result> m_dispatched;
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
    options.skypeManagerFactory = [this] { return makeLink(); };
    options.handsetReport = [this](const HandsetRecord& record, bool attached) {
      reports.push_back((attached ? "+" : "-") + std::to_string(record.locationID.integerValue()));
    };
    // The list screens' tests read what went to the recorder here; the recorder's own tests
    // answer it on the bus.
    if (captureRecorderCommands)
      options.recorderCommand = [this](const std::string& text) { recorderCommands.push_back(text); };
    controller = std::make_shared<TestController>(&window, std::move(options));
  }
  // The Skype link of a handset that becomes active: a recording one.
  virtual std::shared_ptr<HandsetSkypeLink> makeLink() {
    auto link = std::make_shared<RecordingSkypeLink>();
    links.push_back(link);
    return link;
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
  bool captureRecorderCommands = false;
  std::vector<std::string> recorderCommands;  // what the controller told the recorder (main thread)
  std::shared_ptr<TestController> controller;
  std::map<uint32_t, std::unique_ptr<displayhandset::DisplayHandset>> handsets;
};

}  // namespace kite2::test
