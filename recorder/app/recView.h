// What the recorder's controller asks of its main window. The window behind it may be the
// skinned one, the minimal one of today, or a test's recording view: the controller holds the
// behaviour, the view only shows it.
#pragma once

#include <optional>
#include <string>

#include "recorder/app/recDisplay.h"
#include "recorder/app/recSettings.h"

namespace recorder {

// Control ids of the main window; the command channel and internal events post clicks by them.
enum recControlId : int {
  kCloseBoxId = 0,
  kMinimizeBoxId = 1,
  kPlayVolumemarkId = 2,
  kPlayVolumeBarId = 3,
  kRecordVolumemarkId = 4,
  kRecordVolumeBarId = 5,
  kAgcToggleId = 6,
  kAgcLabelId = 7,
  kPhonetestToggleId = 8,
  kPhonetestLabelId = 9,
  kDisplayId = 10,
  kTimeBarId = 11,
  kGaugeId = 12,
  kLogoButtonId = 13,
  kStopButtonId = 14,
  kPauseButtonId = 15,
  kRecordButtonId = 16,
  kPlayButtonId = 17,
  kRepeatButtonId = 18,
  kFolderButtonId = 19,
  kSettingButtonId = 20,
  kListHideButtonId = 21,
  kListId = 22,
};

// Button states of the skinned controls: up (enabled), mouse over, down, disabled.
enum recButtonState : int { kStateUp = 0, kStateOver = 1, kStateDown = 2, kStateDisabled = 3 };

// The display panel, the gauge and the time bar's position come from recDisplay.
class recView : public recDisplay {
 public:
  // Transport and folder buttons (ids 14 to 20).
  virtual void setButtonState(int id, int state) = 0;
  // The microphone test toggle: usable or not, and its picture (up or down).
  virtual void setPhonetestToggle(bool enabled, int state) = 0;
  // The level gauge and the time bar share one place: one is shown, the other hidden.
  virtual void showLevelGauge(bool gaugeShown) = 0;
  virtual void setTimeBarEnabled(bool enabled) = 0;
  virtual int getTimeBarValue() const = 0;
  virtual void setTimeBarMaximum(int seconds) = 0;

  // Volume controls. A bar value left empty keeps the bar where it is.
  virtual void setPlayVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) = 0;
  virtual void setRecordVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) = 0;
  virtual void setAgcToggle(int state) = 0;

  // The recordings list: the name of the current file ("" when none) and a rescan of a folder.
  virtual std::string getCurrentActivated() const = 0;
  virtual void startTraversing(const std::string& folder) = 0;
  // The list is made anew (its texts in the settings' language), scans `folder` and takes the
  // keyboard focus.
  virtual void resetRecordingsList(const std::string& folder) { startTraversing(folder); }

  // Texts of the window: a button's text at (x, y) inside it, light grey while the button is
  // disabled or black throughout; a label's text.
  virtual void setButtonText(int /*id*/, const std::string& /*text*/, int /*x*/, int /*y*/, bool /*greyWhenDisabled*/) {}
  virtual void setLabelText(int /*id*/, const std::string& /*text*/) {}

  // A folder chosen by the user, starting at `start`; nothing when cancelled.
  virtual std::optional<std::string> chooseFolder(const std::string& /*title*/, const std::string& /*start*/) {
    return std::nullopt;
  }
  // The settings dialog, shown modally over a copy of the settings (on its About page when
  // `about`); the edited copy when it was closed with OK.
  virtual std::optional<recSettings> runSettingsDialog(bool /*about*/) { return std::nullopt; }
  // The settings dialog's description in `language` takes the place of the other language's.
  virtual void reloadDialogResources(const std::string& /*language*/) {}

  // The application's window management (applets where they exist).
  virtual void restoreAndJumpToFrontmost() = 0;
  virtual void minimize() = 0;
  virtual void hide() = 0;

  // The settings dialog, while one is open: relock or unlock its device choices, refresh them.
  virtual bool isSettingsDialogOpen() const { return false; }
  virtual void settingsDialogSwitchDeviceSettings() {}
  virtual void settingsDialogDeviceChanged() {}
};

}  // namespace recorder
