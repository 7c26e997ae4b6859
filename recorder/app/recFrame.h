// The recorder's one window: borderless, cut to the outline of its skin, with skinned buttons,
// toggles, sliders and labels, the display panel, the level gauge and the recordings list. It
// is the controller's view: the controller holds the states and handlers, the window shows them
// and turns its controls' events into the controller's handlers. The command channel lives here
// from construction to destruction. Half-size mode (the list folded away), dragging by the
// background, the labels or the display, and the close and minimize boxes' look with the
// window's activation are the window's own.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "recorder/app/recCommandChannel.h"
#include "recorder/app/recController.h"
#include "recorder/app/recSkin.h"
#include "recorder/app/recView.h"

class wxGauge;

namespace recorder {

class recAppCore;
class recLCD;
class recLabelButton;
class recListCtrl;
class recSlider;
class recStaticText;
class recTaskBarIcon;
class recToggleButton;

class recFrame : public wxFrame, public recView, public recSkinHost {
 public:
  // Where it is remembered that the user was told the desktop has no tray (told once per user).
  static std::filesystem::path trayNoticeMarker();
  // Builds the window, opens the command channel ("RECORDER ACTIVATED") and starts the checks.
  recFrame(recAppCore& core, const wxString& title);
  ~recFrame() override;

  void onDeviceChanged(bool withVirtual) { m_controller->onDeviceChanged(withVirtual); }
  void initControls() { m_controller->initControls(); }
  recController& controller() { return *m_controller; }
  recCommandChannel& commandChannel() { return *m_channel; }

  // The picture painted under the controls and giving the window its shape.
  const wxBitmap& skinBackground() const override { return *m_currentBackground; }
  bool isHalfSize() const { return m_currentBackground == &m_halfBackground; }
  bool isDragging() const { return m_dragging; }
  recTaskBarIcon* taskBarIcon() const { return m_taskBarIcon.get(); }
  recListCtrl* recordingsList() const { return m_list; }
  recLCD* display() const { return m_display; }

  // --- recView ---
  void setButtonState(int id, int state) override;
  void setPhonetestToggle(bool enabled, int state) override;
  void showLevelGauge(bool gaugeShown) override;
  void setTimeBarEnabled(bool enabled) override;
  void setTimeBarValue(int seconds) override;
  int getTimeBarValue() const override;
  void setTimeBarMaximum(int seconds) override;
  void setGaugeValue(int percent) override;
  void setText(const std::string& type, const std::string& rate, const std::string& bitrate,
               const std::string& channels, const std::string& status, int seconds) override;
  void setPlayVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) override;
  void setRecordVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) override;
  void setAgcToggle(int state) override;
  std::string getCurrentActivated() const override;
  void startTraversing(const std::string& folder) override;
  void resetRecordingsList(const std::string& folder) override;
  void setButtonText(int id, const std::string& text, int x, int y, bool greyWhenDisabled) override;
  void setLabelText(int id, const std::string& text) override;
  std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
  std::optional<recSettings> runSettingsDialog(bool about) override;
  void reloadDialogResources(const std::string& language) override;
  void restoreAndJumpToFrontmost() override;
  void minimize() override;
  void hide() override;
  bool isSettingsDialogOpen() const override;
  void settingsDialogSwitchDeviceSettings() override;
  void settingsDialogDeviceChanged() override;

 private:
  // After a modal window: the buttons look hovered only where the pointer really is.
  void buttonsFollowPointer();
  // A picture of the skin among the bundle's resources.
  wxString picture(const std::string& name) const;
  void createControls();
  // Shapes the window to the current background (black is cut away) and repaints it.
  void applyBackground();
  // Where the window's frame is on the screen.
  wxPoint framePosition() const;

  void onPaint(wxPaintEvent& event);
  void onEraseBG(wxEraseEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onMouseMove(wxMouseEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onActivated(wxActivateEvent& event);
  void onAppActivated(wxActivateEvent& event);
  void onClose(wxCloseEvent& event);
  void onButton(wxCommandEvent& event);
  void onToggle(wxCommandEvent& event);
  void onScroll(wxScrollEvent& event);
  void onHideButtonPressed();
  void onMenu(wxCommandEvent& event);
  // Close and minimize boxes: up while the window or the application is active, else disabled.
  void showActive(bool active);

  recAppCore& m_core;
  std::unique_ptr<recController> m_controller;
  std::unique_ptr<recCommandChannel> m_channel;
  std::unique_ptr<recTaskBarIcon> m_taskBarIcon;
  wxBitmap m_fullBackground, m_halfBackground;
  const wxBitmap* m_currentBackground = &m_fullBackground;
  recToggleButton* m_playVolumemark = nullptr;
  recSlider* m_playVolumebar = nullptr;
  recToggleButton* m_recordVolumemark = nullptr;
  recSlider* m_recordVolumebar = nullptr;
  recLCD* m_display = nullptr;
  recToggleButton* m_agcToggle = nullptr;
  recStaticText* m_agcLabel = nullptr;
  recToggleButton* m_phonetestToggle = nullptr;
  recStaticText* m_phonetestLabel = nullptr;
  recSlider* m_timeBar = nullptr;
  wxGauge* m_gauge = nullptr;
  recListCtrl* m_list = nullptr;
  bool m_dragging = false;
  wxPoint m_dragOffset{0, 0};
};

}  // namespace recorder
