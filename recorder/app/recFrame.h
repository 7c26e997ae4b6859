// The recorder's main window, minimal for now: plain toolkit controls for the transport, the
// microphone test, the gauge and time bar, the display text and the recordings list. It is the
// controller's view; the controller holds the states and handlers, the command channel lives
// here from construction to destruction.
#pragma once

#include <wx/frame.h>

#include <memory>
#include <optional>
#include <string>

#include "recorder/app/recCommandChannel.h"
#include "recorder/app/recController.h"
#include "recorder/app/recView.h"

class wxButton;
class wxGauge;
class wxListBox;
class wxSlider;
class wxStaticText;
class wxToggleButton;
class wxCommandEvent;
class wxScrollEvent;

namespace recorder {

class recAppCore;

class recFrame : public wxFrame, public recView {
 public:
  // Builds the window, opens the command channel ("RECORDER ACTIVATED") and starts the checks.
  recFrame(recAppCore& core, const wxString& title);
  ~recFrame() override;

  void onDeviceChanged(bool withVirtual) { m_controller->onDeviceChanged(withVirtual); }
  void initControls() { m_controller->initControls(); }
  recController& controller() { return *m_controller; }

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
  void restoreAndJumpToFrontmost() override;
  void minimize() override;
  void hide() override;

 private:
  void onButton(wxCommandEvent& event);
  void onClose(class wxCloseEvent& event);

  recAppCore& m_core;
  std::unique_ptr<recController> m_controller;
  std::unique_ptr<recCommandChannel> m_channel;
  wxToggleButton* m_phonetest = nullptr;
  wxToggleButton* m_agcToggle = nullptr;
  wxSlider* m_playVolume = nullptr;
  wxSlider* m_recordVolume = nullptr;
  wxSlider* m_timeBar = nullptr;
  wxGauge* m_gauge = nullptr;
  wxStaticText* m_display = nullptr;
  std::string m_time = "00:00:00";  // the display's time, kept while a text change leaves it
  wxListBox* m_list = nullptr;
};

}  // namespace recorder
