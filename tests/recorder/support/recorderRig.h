// The recorder's controller built as start-up builds it, with a view that records what it is told:
// the bundle's message tables, the settings, the device list, the gain unit, the command channel
// with its replies collected, the messages answered. Used by the recorder's tests (through
// recControllerFixture) and by the fuzz targets of the recorder's inputs.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/app/recAppCore.h"
#include "recorder/app/recCommandChannel.h"
#include "recorder/app/recController.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recStrings.h"
#include "recorder/app/recView.h"
#include "tests/recorder/support/freshStart.h"
#include "tests/support/TestEnvironment.h"

namespace recorder::test {

class recordingView : public recView {
 public:
  void setButtonState(int id, int state) override { buttons[id] = state; }
  void setPhonetestToggle(bool enabled, int state) override {
    phonetestEnabled = enabled;
    phonetestState = state;
  }
  void showLevelGauge(bool shown) override { gaugeShown = shown; }
  void setTimeBarEnabled(bool enabled) override { timeBarEnabled = enabled; }
  void setTimeBarValue(int seconds) override { timeBar = seconds; }
  int getTimeBarValue() const override { return timeBar; }
  void setTimeBarMaximum(int seconds) override { timeBarMax = seconds; }
  void setGaugeValue(int percent) override {
    gauge = percent;
    ++gaugeSets;
  }
  void setText(const std::string& type, const std::string& rate, const std::string& bitrate,
               const std::string& channels, const std::string& status, int seconds) override {
    displayStatus = status;
    displaySeconds = seconds;
    displayed.push_back(type + "|" + rate + "|" + bitrate + "|" + channels + "|" + status + "|" + std::to_string(seconds));
  }
  void setPlayVolumeControls(int mark, bool enabled, std::optional<int>) override {
    playMark = mark;
    playBarEnabled = enabled;
  }
  void setRecordVolumeControls(int mark, bool enabled, std::optional<int> value) override {
    recordMark = mark;
    recordBarEnabled = enabled;
    if (value) recordBar = *value;
  }
  void setAgcToggle(int state) override { agcToggle = state; }
  std::string getCurrentActivated() const override { return current; }
  void startTraversing(const std::string& folder) override { scans.push_back(folder); }
  void setButtonText(int id, const std::string& text, int x, int y, bool) override {
    buttonTexts[id] = text + "@" + std::to_string(x) + "," + std::to_string(y);
  }
  std::optional<std::string> chooseFolder(const std::string&, const std::string& start) override {
    folderAsked = start;
    return folderAnswer;
  }
  void restoreAndJumpToFrontmost() override { ++fronts; }
  void minimize() override { ++minimizes; }
  void hide() override { ++hides; }

  std::map<int, int> buttons;
  bool phonetestEnabled = false, gaugeShown = false, timeBarEnabled = false;
  bool playBarEnabled = false, recordBarEnabled = false;
  int phonetestState = -1, timeBar = 0, timeBarMax = 0, gauge = 0, displaySeconds = 0;
  int playMark = -1, recordMark = -1, recordBar = -1, agcToggle = -1;
  int fronts = 0, minimizes = 0, hides = 0, gaugeSets = 0;
  std::string displayStatus, current, folderAsked;
  std::optional<std::string> folderAnswer;
  std::map<int, std::string> buttonTexts;  // text@x,y
  std::vector<std::string> displayed;  // every text the display was given: "type|rate|bitrate|channels|status|seconds"
  std::vector<std::string> scans;
};

// The recorder's controller on the built-in simulated host (two virtual devices, a built-in microphone
// and output), on the virtual clock, with the channel's replies in `sent` and every message box
// in `messages` (answered with `answer`).
class recorderRig {
 public:
  // The bundle, the message box hook and the host; start() builds the rest.
  void setUp(const sim::HostDescription& hostDescription = sim::HostDescription::builtInDefault()) {
    home = freshStart();
    const auto bundle = home / "root" / "Applications" / "tovaCAP.app";
    const auto resources = bundle / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    for (const char* lproj : {"en.lproj", "zh-Hant.lproj"})
      std::filesystem::copy(std::filesystem::path(KAVRO_RECORDER_RESOURCES) / lproj, resources / lproj,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    setMainBundlePath(bundle.string());
    recForgetStringTables();
    setMessageBoxHook([this](const recMessage& m) {
      messages.push_back(m.text);
      if (onMessage) onMessage(m);
      return answer;
    });
    host = sim::SimAudioHost::install(hostDescription);
  }

  // Builds the application's side as start-up does: settings, devices, gain, controller, channel.
  void start(bool agcOn = false) {
    core = std::make_unique<recAppCore>();
    core->readSettings();
    core->settings.agcOn = agcOn;
    if (const int32_t status = core->createDeviceList(); status != 0)
      throw std::runtime_error("the device list failed with " + std::to_string(status));
    core->createGainUnit();
    controller = std::make_unique<recController>(*core, view);
    channel = std::make_unique<recCommandChannel>(*controller, [this](const std::string& text) { sent.push_back(text); });
    channel->open(false);
    controller->onDeviceChanged(true);
    controller->initControls();
  }

  // Takes down what start() built; start() may build it again.
  void stop() {
    channel.reset();
    controller.reset();
    // The list goes before the core its callback reaches (as at the program's exit).
    audioDeviceList::destroyInstance();
    core.reset();
  }

  void tearDown() {
    stop();
    setMessageBoxHook(nullptr);
  }

  // A command as the bus delivers it, then whatever it posted.
  void command(const std::string& text) {
    channel->onCommand(text);
    settle();
  }
  void settle() { foundation::RunLoop::main().runUntilIdle(); }
  // Lets the virtual clock run for `seconds`, timers and posted clicks included.
  void runFor(double seconds) { foundation::RunLoop::main().runFor(foundation::seconds(seconds)); }
  std::vector<std::string> takeSent() { return std::exchange(sent, {}); }
  std::string folder() const { return core->settings.recordFolder; }

  std::filesystem::path home;
  std::shared_ptr<sim::SimAudioHost> host;
  recordingView view;
  std::unique_ptr<recAppCore> core;
  std::unique_ptr<recController> controller;
  std::unique_ptr<recCommandChannel> channel;
  std::vector<std::string> sent, messages;
  recButton answer = recButton::OK;
  std::function<void(const recMessage&)> onMessage;
};

}  // namespace recorder::test
