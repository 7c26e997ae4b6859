#include "recorder/app/recFrame.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "recorder/app/recApp.h"
#include "recorder/app/recAppCore.h"

namespace recorder {

namespace {

constexpr int kPlayVolumeBarId = 3;
constexpr int kRecordVolumeBarId = 5;
constexpr int kAgcToggleId = 6;
constexpr int kGaugeId = 12;
constexpr int kListId = 22;

}  // namespace

recFrame::recFrame(recAppCore& core, const wxString& title)
    : wxFrame(nullptr, 23, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"), m_core(core) {
  m_controller = std::make_unique<recController>(core, *this);

  auto* panel = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_display = new wxStaticText(panel, 10, "Ready");
  column->Add(m_display, 0, wxALL | wxEXPAND, 4);

  auto* levels = new wxBoxSizer(wxHORIZONTAL);
  m_playVolume = new wxSlider(panel, kPlayVolumeBarId, recSettings::volumePercent(core.settings.playVolume), 0, 100);
  m_recordVolume = new wxSlider(panel, kRecordVolumeBarId, 0, 0, 100);
  m_agcToggle = new wxToggleButton(panel, kAgcToggleId, "Mic Auto Adjust");
  m_phonetest = new wxToggleButton(panel, kPhonetestToggleId, "Mic test");
  levels->Add(new wxStaticText(panel, wxID_ANY, "Play"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  levels->Add(m_playVolume, 1, wxALL, 2);
  levels->Add(new wxStaticText(panel, wxID_ANY, "Record"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  levels->Add(m_recordVolume, 1, wxALL, 2);
  levels->Add(m_agcToggle, 0, wxALL, 2);
  levels->Add(m_phonetest, 0, wxALL, 2);
  column->Add(levels, 0, wxEXPAND);

  m_timeBar = new wxSlider(panel, kTimeBarId, 0, 0, 100);
  m_gauge = new wxGauge(panel, kGaugeId, 100);
  column->Add(m_timeBar, 0, wxALL | wxEXPAND, 4);
  column->Add(m_gauge, 0, wxALL | wxEXPAND, 4);

  auto* transport = new wxBoxSizer(wxHORIZONTAL);
  for (auto [id, label] : {std::pair{kStopButtonId, "Stop"}, {kPauseButtonId, "Pause"}, {kRecordButtonId, "Record"},
                           {kPlayButtonId, "Play"}, {kRepeatButtonId, "Repeat"}, {kFolderButtonId, "Folder"},
                           {kSettingButtonId, "Setting"}})
    transport->Add(new wxButton(panel, id, label), 0, wxALL, 2);
  column->Add(transport, 0, wxEXPAND);

  m_list = new wxListBox(panel, kListId, wxDefaultPosition, wxSize(-1, 160));
  column->Add(m_list, 1, wxALL | wxEXPAND, 4);
  panel->SetSizer(column);
  column->SetSizeHints(this);

  Bind(wxEVT_BUTTON, &recFrame::onButton, this);
  Bind(wxEVT_TOGGLEBUTTON, &recFrame::onButton, this);
  Bind(wxEVT_CLOSE_WINDOW, &recFrame::onClose, this);
  m_timeBar->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent&) { m_controller->onTimebarChanged(); });
  m_playVolume->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { m_controller->onPlayVolumebarChanged(e.GetInt()); });
  m_recordVolume->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { m_controller->onRecordVolumebarChanged(e.GetInt()); });
  Centre(wxBOTH);

  m_channel = std::make_unique<recCommandChannel>(*m_controller);
  m_channel->open();
  m_controller->startTimers();
}

recFrame::~recFrame() {
  // Whatever runs is stopped and its file completed while the controls still exist.
  m_controller->shutdown();
  m_channel.reset();
  m_controller.reset();
}

void recFrame::onButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kAgcToggleId: m_controller->onAgcButtonPressed(m_agcToggle->GetValue()); break;
    case kFolderButtonId: {
      wxDirDialog chooser(this, "open directory", cf2wxString(m_core.settings.recordFolder));
      if (chooser.ShowModal() != wxID_OK) break;
      m_core.settings.recordFolder = wx2cfString(chooser.GetPath());
      m_core.writeSettings();
      startTraversing(m_core.settings.recordFolder);
      break;
    }
    default: m_controller->onClick(event.GetId()); break;
  }
}

void recFrame::onClose(wxCloseEvent& event) {
  // The close box hides the application; only a forced close (quit, end of session) ends it.
  if (event.CanVeto()) {
    event.Veto();
    m_controller->onHideBoxPressed();
    return;
  }
  event.Skip();  // the toolkit destroys the window
}

void recFrame::setButtonState(int id, int state) {
  if (wxWindow* button = FindWindow(id)) button->Enable(state != kStateDisabled);
}

void recFrame::setPhonetestToggle(bool enabled, int state) {
  m_phonetest->Enable(enabled);
  m_phonetest->SetValue(state == kStateDown);
}

void recFrame::showLevelGauge(bool gaugeShown) {
  m_gauge->Show(gaugeShown);
  m_timeBar->Show(!gaugeShown);
  Layout();
}

void recFrame::setTimeBarEnabled(bool enabled) { m_timeBar->Enable(enabled); }
void recFrame::setTimeBarValue(int seconds) { m_timeBar->SetValue(seconds); }
int recFrame::getTimeBarValue() const { return m_timeBar->GetValue(); }
void recFrame::setTimeBarMaximum(int seconds) { m_timeBar->SetRange(0, std::max(1, seconds)); }
void recFrame::setGaugeValue(int percent) { m_gauge->SetValue(std::clamp(percent, 0, 100)); }

void recFrame::setText(const std::string& type, const std::string& rate, const std::string& bitrate,
                       const std::string& channels, const std::string& status, int seconds) {
  if (seconds != -1) {
    char time[48];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    m_time = time;
  }
  m_display->SetLabel(cf2wxString(type + "  " + rate + "  " + bitrate + "  " + channels + "  " + status + "  " + m_time));
}

void recFrame::setPlayVolumeControls(int, bool barEnabled, std::optional<int> barValue) {
  m_playVolume->Enable(barEnabled);
  if (barValue) m_playVolume->SetValue(*barValue);
}

void recFrame::setRecordVolumeControls(int, bool barEnabled, std::optional<int> barValue) {
  m_recordVolume->Enable(barEnabled);
  if (barValue) m_recordVolume->SetValue(*barValue);
}

void recFrame::setAgcToggle(int state) { m_agcToggle->SetValue(state == kStateDown); }

std::string recFrame::getCurrentActivated() const {
  const int selection = m_list->GetSelection();
  return selection == wxNOT_FOUND ? std::string() : wx2cfString(m_list->GetString(unsigned(selection)));
}

void recFrame::startTraversing(const std::string& folder) {
  const std::string selected = getCurrentActivated();
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file(ec) && (ext == ".WAV" || ext == ".MP3" || ext == ".M4A"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  m_list->Clear();
  for (const auto& name : names) m_list->Append(cf2wxString(name));
  if (!selected.empty()) m_list->SetStringSelection(cf2wxString(selected));
}

void recFrame::restoreAndJumpToFrontmost() { wxGetApp().restoreAndJumpToFrontmost(); }
void recFrame::minimize() { wxGetApp().minimize(); }
void recFrame::hide() { wxGetApp().hide(); }

}  // namespace recorder
