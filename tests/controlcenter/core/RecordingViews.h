// Views of the control center's windows that only keep what they are told, and report what a
// user's action or the toolkit would report, so tests drive the controllers as the windows do.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROMainInterface.h"

namespace kavro::test {

class RecordingMainWindow : public kro::ControlPanelView {
 public:
  // The tabs as the interface file gives them.
  std::vector<std::string> tabs{"audio", "recording_preference", "kite_1_key_setting", "kite_1_other_setting",
                                "kite_2_other_setting"};
  int32_t selectedTab = 0;
  int32_t selected = -1;
  int32_t clicked = -1;
  std::string skypeStatus;
  std::vector<std::vector<std::string>> table;  // name and firmware of each row, as last reloaded
  bool mainWindowShown = false, sheetOpen = false;
  kro::ControlPanel* controller = nullptr;

  void setSkypeStatus(const std::string& text) override { skypeStatus = text; }
  void reloadDeviceTable() override {
    table.clear();
    for (int32_t row = 0; row < controller->numberOfRowsInTableView(); ++row)
      table.push_back({controller->tableViewObjectValue("name", row), controller->tableViewObjectValue("firmware", row)});
    if (selected >= int32_t(table.size())) userSelects(-1);
  }
  void selectDeviceRow(int32_t row) override {
    if (row != selected) userSelects(row);
  }
  int32_t selectedDeviceRow() const override { return selected; }
  int32_t clickedDeviceRow() const override { return clicked; }
  std::vector<std::string> tabIdentifiers() const override { return tabs; }
  void removeTab(const std::string& identifier) override {
    const auto it = std::find(tabs.begin(), tabs.end(), identifier);
    if (it == tabs.end()) return;
    if (selectedTab >= it - tabs.begin() && selectedTab > 0) --selectedTab;
    tabs.erase(it);
  }
  void addTab(const std::string& identifier) override { tabs.push_back(identifier); }
  int32_t selectedTabIndex() const override { return selectedTab; }
  void showMainWindow() override { mainWindowShown = true; }
  void beginPreferenceSheet() override { sheetOpen = true; }
  void endPreferenceSheet() override { sheetOpen = false; }

  // What the user does.
  void userSelects(int32_t row) {
    selected = row;
    controller->tableViewSelectionDidChange();
  }
  void userDoubleClicks(int32_t row) {
    clicked = row;
    controller->tableViewDoubleClicked();
  }
  void userShowsTab(const std::string& identifier) {
    controller->tabViewWillSelect(identifier);
    selectedTab = int32_t(std::find(tabs.begin(), tabs.end(), identifier) - tabs.begin());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& row : table) out.push_back(row[0]);
    return out;
  }
};

class RecordingAudioTab : public kro::AudioControlPanelView {
 public:
  std::array<std::vector<std::string>, 4> items;
  std::array<int32_t, 4> selected{-1, -1, -1, -1};
  bool tabSelected = true;
  bool slidersEnabled = true, buttonsEnabled = true;
  std::array<double, 2> sliders{0, 0};
  std::array<bool, 2> buttons{false, false};
  kro::AudioControlPanel* controller = nullptr;

  void setPopUpItems(PopUp popUp, const std::vector<std::string>& titles) override {
    items[popUp] = titles;
    selected[popUp] = -1;
  }
  void selectPopUpItem(PopUp popUp, int32_t index) override { selected[popUp] = index; }
  int32_t indexOfSelectedPopUpItem(PopUp popUp) const override { return selected[popUp]; }
  bool isTabSelected() const override { return tabSelected; }
  void setVolumeSlidersEnabled(bool enabled) override { slidersEnabled = enabled; }
  void setVolumeSlider(Direction direction, double value) override { sliders[direction] = value; }
  double volumeSlider(Direction direction) const override { return sliders[direction]; }
  void setMuteButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
  void setMuteButton(Direction direction, bool on) override { buttons[direction] = on; }
  bool muteButton(Direction direction) const override { return buttons[direction]; }

  // The selected item's title, "" for none.
  std::string chosen(PopUp popUp) const {
    const int32_t i = selected[popUp];
    return i >= 0 && size_t(i) < items[popUp].size() ? items[popUp][size_t(i)] : std::string();
  }
};

class RecordingKeyTab : public kro::KROKite1KeySettingView {
 public:
  std::array<std::string, 3> keyImages;
  std::string hintImage;
  std::array<std::vector<std::string>, 3> functions;
  std::array<int32_t, 3> selected{-1, -1, -1};
  std::array<std::function<void()>, 3> entered, exited;
  double volume = -1;

  void setKeyImages(const std::array<std::string, 3>& names) override { keyImages = names; }
  void setKeyHintImage(const std::string& name) override { hintImage = name; }
  void setFunctionItems(int list, const std::vector<std::string>& titles) override { functions[size_t(list)] = titles; }
  void selectFunction(int list, int32_t index) override { selected[size_t(list)] = index; }
  int32_t selectedFunction(int list) const override { return selected[size_t(list)]; }
  void setMouseHandlers(int list, std::function<void()> in, std::function<void()> out) override {
    entered[size_t(list)] = std::move(in);
    exited[size_t(list)] = std::move(out);
  }
  void setKeyVolume(double value) override { volume = value; }
  double keyVolume() const override { return volume; }
};

class RecordingRingTab : public kro::KROKite2OtherSettingView {
 public:
  std::vector<std::string> styles;
  int32_t selected = -1;
  double volume = -1;

  void setRingStyleItems(const std::vector<std::string>& titles) override {
    styles = titles;
    selected = -1;
  }
  void selectRingStyle(int32_t index) override { selected = index; }
  int32_t selectedRingStyle() const override { return selected; }
  void setKeyVolume(double value) override { volume = value; }
  double keyVolume() const override { return volume; }
};

class RecordingGeneralPane : public kro::KROUI_PreferencePanelView {
 public:
  int32_t state = kro::kCheckBoxOff;
  void setAutoLaunchState(int32_t s) override { state = s; }
  int32_t autoLaunchState() const override { return state; }
};

class RecordingRecordingPane : public kro::KROUI_RecordingPreferencePanelView {
 public:
  int32_t state = kro::kCheckBoxOff;
  void setRecNoticeState(int32_t s) override { state = s; }
  int32_t recNoticeState() const override { return state; }
};

class RecordingUserListPanel : public kro::UserListPanelView {
 public:
  bool visible = false;
  int32_t selected = -1;
  int32_t scrolledTo = -1;
  std::string search;
  std::vector<std::string> rows;  // as last reloaded, indented by level
  std::vector<std::string> activity;
  kro::KROUserListPanelController* controller = nullptr;

  void reloadOutline() override {
    rows.clear();
    for (int32_t row = 0; row < controller->numberOfRows(); ++row)
      rows.push_back(std::string(size_t(2 * controller->rows()[size_t(row)].level), ' ') + controller->rowText(row));
    if (selected >= int32_t(rows.size())) selected = -1;
  }
  int32_t selectedRow() const override { return selected; }
  void selectRow(int32_t row) override { selected = row; }
  void scrollRowToVisible(int32_t row) override { scrolledTo = row; }
  std::string searchText() const override { return search; }
  bool isPanelVisible() const override { return visible; }
  void orderOut() override {
    visible = false;
    activity.push_back("hidden");
  }
  void makeKeyAndOrderFront() override {
    visible = true;
    activity.push_back("shown");
  }
  void activateIgnoringOtherApps() override { activity.push_back("activated"); }

  std::string selectedText() const { return selected >= 0 && size_t(selected) < rows.size() ? rows[size_t(selected)] : ""; }
};

// Every view of the main interface, connected to its controller once the interface is loaded.
struct RecordingViews {
  RecordingMainWindow mainWindow;
  RecordingAudioTab audioTab;
  RecordingKeyTab keyTab;
  RecordingRingTab kite1RingTab, kite2Tab;
  RecordingGeneralPane generalPane;
  RecordingRecordingPane recordingPane;
  RecordingUserListPanel userListPanel;

  kro::KROMainInterfaceViews views() {
    return {&mainWindow, &audioTab, &keyTab, &kite1RingTab, &kite2Tab, &generalPane, &recordingPane, &userListPanel};
  }
  // The interface over these views, loaded.
  std::unique_ptr<kro::KROMainInterface> load() {
    auto interface = std::make_unique<kro::KROMainInterface>(views());
    mainWindow.controller = &interface->controlPanel;
    audioTab.controller = &interface->audioControlPanel;
    userListPanel.controller = &interface->userListPanelController;
    interface->awakeFromNib();
    return interface;
  }
};

}  // namespace kavro::test
