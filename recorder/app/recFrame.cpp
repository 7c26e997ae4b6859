#include "recorder/app/recFrame.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/dcbuffer.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/region.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <fstream>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SystemLog.h"

#include "platform/ui/Windows.h"
#include "recorder/app/recApp.h"
#include "recorder/app/recAppCore.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recLCD.h"
#include "recorder/app/recLabelButton.h"
#include "recorder/app/recListCtrl.h"
#include "recorder/app/recSetDlg.h"
#include "recorder/app/recSlider.h"
#include "recorder/app/recStaticText.h"
#include "recorder/app/recStrings.h"
#include "recorder/app/recTaskBarIcon.h"
#include "recorder/app/recToggleButton.h"

namespace recorder {

namespace {

constexpr int kFrameId = 23;
constexpr int kSettingsDialogId = 10000;

wxString wx(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

}  // namespace

std::filesystem::path recFrame::trayNoticeMarker() {
  return foundation::Paths::configDirectory() / "TovaCAP.trayNoticeShown";
}

recFrame::recFrame(recAppCore& core, const wxString& title) : m_core(core) {
  // Painted entirely by the window itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(nullptr, kFrameId, title, wxDefaultPosition, wxDefaultSize,
         wxMINIMIZE_BOX | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR, "frame");
  m_controller = std::make_unique<recController>(core, *this);
  const std::string& language = core.settings.language;
  // Without an audio system there is nothing to record or play: said once, before anything else.
  if (coreaudio::noAudioSystemAnswered()) m_controller->showMessage("NoAudioSystem");

  // The tray icon carries the window's Help menu: a shaped window has no room for a menu bar.
  m_taskBarIcon = std::make_unique<recTaskBarIcon>(this, picture("taskBarIcon"), wx(recLocalizedString("Restore", language)));
  m_taskBarIcon->setMenuTexts(wx(recLocalizedString("AboutMenu", language)),
                              wx(recLocalizedString("WebSiteName", language)),
                              wx(recLocalizedString("QuitMenu", language)));
  m_taskBarIcon->setOnClick([this] { restoreAndJumpToFrontmost(); });
  if (!m_taskBarIcon->isInstalled()) {
    // Without a tray the window keeps a task-bar entry, so that it can always be found again.
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxFRAME_NO_TASKBAR);
    // The log says so at every start; the user is told in a box once (the first time that the
    // reminder could be kept).
    foundation::systemLog("%s", recLocalizedString("TrayUnavailable", language).c_str());
    std::error_code ec;
    if (!std::filesystem::exists(trayNoticeMarker(), ec)) {
      std::filesystem::create_directories(trayNoticeMarker().parent_path(), ec);
      std::ofstream(trayNoticeMarker()) << "told\n";
      m_controller->showMessage("TrayUnavailable");
    }
  }

  m_fullBackground = recLoadBitmap(wx(stFindResourceFile("background", "bmp")));
  m_halfBackground = recLoadBitmap(wx(stFindResourceFile("half_background", "bmp")));
  SetClientSize(m_fullBackground.IsOk() ? m_fullBackground.GetSize() : wxSize(526, 416));
  Centre(wxBOTH);
  applyBackground();

  createControls();

  Bind(wxEVT_PAINT, &recFrame::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recFrame::onEraseBG, this);
  Bind(wxEVT_LEFT_DOWN, &recFrame::onLeftDown, this);
  Bind(wxEVT_LEFT_UP, &recFrame::onLeftUp, this);
  Bind(wxEVT_MOTION, &recFrame::onMouseMove, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &recFrame::onCaptureLost, this);
  Bind(wxEVT_ACTIVATE, &recFrame::onActivated, this);
  if (wxTheApp) wxTheApp->Bind(wxEVT_ACTIVATE_APP, &recFrame::onAppActivated, this);
  Bind(wxEVT_CLOSE_WINDOW, &recFrame::onClose, this);
  Bind(wxEVT_BUTTON, &recFrame::onButton, this);
  Bind(recEVT_DELETING_RECORDING, [this](wxCommandEvent& event) {
    if (m_controller) m_controller->releaseRecording(std::string(event.GetString().utf8_str()));
  });
  Bind(wxEVT_CHECKBOX, &recFrame::onToggle, this);
  for (const wxEventType type :
       {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
        wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
    Bind(wxEventTypeTag<wxScrollEvent>(type), &recFrame::onScroll, this);
  Bind(wxEVT_MENU, &recFrame::onMenu, this, wxID_ABOUT);
  Bind(wxEVT_MENU, &recFrame::onMenu, this, wxID_HELP);
  // Quit (the tray menu's item, Ctrl+Q): the application quits in its order.
  Bind(wxEVT_MENU, [](wxCommandEvent&) { wxGetApp().requestQuit(); }, wxID_EXIT);
  ui::quitOnCtrlQ(*this);

  m_channel = std::make_unique<recCommandChannel>(*m_controller);
  m_channel->open();
  m_controller->startTimers();
}

recFrame::~recFrame() {
  if (wxTheApp) wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &recFrame::onAppActivated, this);
  if (HasCapture()) ReleaseMouse();
  // Whatever runs is stopped and its file completed while the controls still exist.
  m_controller->shutdown();
  m_taskBarIcon.reset();
  m_channel.reset();
  m_controller.reset();
  // A request for the user's attention ends by itself on a toolkit timer that holds this window;
  // the toolkit leaves that timer running when the window goes, and it would reach the window
  // after it is gone.
  if (m_urgency_hint >= 0) {
    g_source_remove(guint(m_urgency_hint));
    m_urgency_hint = -2;
  }
}

wxString recFrame::picture(const std::string& name) const { return wx(stFindResourceFile(name, "png")); }

void recFrame::createControls() {
  const recSettings& settings = m_core.settings;
  const bool chinese = settings.language == "Traditional Chinese";
  const wxSize none = wxDefaultSize;

  m_display = new recLCD(this, kDisplayId, {183, 3}, none, picture("lcd_screen"), picture("logo_tovaCap"));
  new recLabelButton(this, kCloseBoxId, {5, 3}, none, picture("closeBox_up"), picture("closeBox_mouseOver"),
                     picture("closeBox_down"), picture("closeBox_disabled"));
  new recLabelButton(this, kMinimizeBoxId, {25, 3}, none, picture("minimizeBox_up"),
                     picture("minimizeBox_mouseOver"), picture("minimizeBox_down"), picture("minimizeBox_disabled"));
  m_playVolumemark = new recToggleButton(this, kPlayVolumemarkId, {5, 30}, none, picture("playVolumemark_up"),
                                         picture("playVolumemark_mouseOver"), picture("playVolumemark_down"));
  m_playVolumebar = new recSlider(this, kPlayVolumeBarId, {30, 30}, none, picture("playVolumebarFg"),
                                  picture("playVolumebarBg"), 100, recSettings::volumePercent(settings.playVolume),
                                  picture("playVolumebarFgDisabled"), picture("playVolumebarBgDisabled"));
  m_recordVolumemark = new recToggleButton(this, kRecordVolumemarkId, {5, 50}, none, picture("recordVolumemark_up"),
                                           picture("recordVolumemark_up"), picture("recordVolumemark_up"));
  m_recordVolumebar = new recSlider(this, kRecordVolumeBarId, {30, 50}, none, picture("recordVolumebarFg"),
                                    picture("recordVolumebarBg"), 100, 0, picture("recordVolumebarFgDisabled"),
                                    picture("recordVolumebarBgDisabled"));
  m_agcToggle = new recToggleButton(this, kAgcToggleId, {5, 70}, none, picture("agcButton_up"),
                                    picture("agcButton_mouseOver"), picture("agcButton_down"));
  m_agcLabel = new recStaticText(this, kAgcLabelId, {30, chinese ? 72 : 75}, {150, 30});
  m_phonetestToggle = new recToggleButton(this, kPhonetestToggleId, {5, 90}, none, picture("phonetestButton_up"),
                                          picture("phonetestButton_mouseOver"), picture("phonetestButton_down"));
  m_phonetestLabel = new recStaticText(this, kPhonetestLabelId, {30, chinese ? 92 : 95}, {150, 30});
  m_timeBar = new recSlider(this, kTimeBarId, {190, 112}, none, picture("timebar_fg"), picture("timebar_bg"), 100, 0,
                            picture("timebar_fg"), picture("timebar_bg"));
  // The level gauge takes the time bar's place (only one of them shows), at the bar's height so
  // that it leaves the transport buttons under it uncovered.
  m_gauge = new wxGauge(this, kGaugeId, 100, {190, 112}, {330, std::max(m_timeBar->GetSize().y, 1)},
                        wxGA_HORIZONTAL, wxDefaultValidator, "gauge");
  // The logo button shows one picture in every state but mouse over.
  new recLabelButton(this, kLogoButtonId, {5, 110}, none, picture("logo"), picture("logo_MouseOver"), picture("logo"),
                     picture("logo"));
  struct button {
    int id;
    wxPoint position;
    std::string name;
    const char* label;
  };
  const button buttons[] = {
      {kStopButtonId, {190, 130}, "stop", nullptr},       {kPauseButtonId, {235, 130}, "pause", nullptr},
      {kRecordButtonId, {280, 130}, "record", nullptr},   {kPlayButtonId, {325, 130}, "play", nullptr},
      {kRepeatButtonId, {370, 130}, "repeat", nullptr},   {kFolderButtonId, {5, 175}, "dir", "folderIcon"},
      {kSettingButtonId, {390, 175}, "setting", nullptr}, {kListHideButtonId, {480, 175}, "hide", nullptr},
  };
  for (const button& b : buttons)
    new recLabelButton(this, b.id, b.position, none, picture(b.name + "_up"),
                       picture(b.name + "_mouseOver"), picture(b.name + "_down"),
                       picture(b.name + "_disabled"), b.label ? picture(b.label) : wxString());
  m_list = new recListCtrl(this, kListId, {3, 200}, {520, 210}, settings);
}

void recFrame::applyBackground() {
  if (m_currentBackground->IsOk()) SetShape(wxRegion(*m_currentBackground, *wxBLACK));
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Painting, dragging, activation, closing

void recFrame::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  if (m_currentBackground->IsOk()) dc.DrawBitmap(*m_currentBackground, 0, 0, true);
}

void recFrame::onEraseBG(wxEraseEvent&) {}

// The window's place on the screen (its frame's top left corner) is read and set through the
// toolkit's own window: the position the wx layer keeps for a top-level window counts the frame
// extents it last saw on any window with the same decorations (a message box's title bar, once
// one was shown), so that after a resize it is off by that much, and a drag by it would move the
// window that far each time.
wxPoint recFrame::framePosition() const {
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(m_widget), &x, &y);
  return {x, y};
}

void recFrame::onLeftDown(wxMouseEvent& event) {
  if (!HasCapture()) CaptureMouse();
  m_dragging = true;
  m_dragOffset = ClientToScreen(event.GetPosition()) - framePosition();
}

void recFrame::onMouseMove(wxMouseEvent& event) {
  if (!m_dragging || !event.Dragging() || !event.LeftIsDown()) return;
  const wxPoint to = ClientToScreen(event.GetPosition()) - m_dragOffset;
  gtk_window_move(GTK_WINDOW(m_widget), to.x, to.y);
}

void recFrame::onLeftUp(wxMouseEvent&) {
  if (!m_dragging) return;
  if (HasCapture()) ReleaseMouse();
  m_dragging = false;
}

void recFrame::onCaptureLost(wxMouseCaptureLostEvent&) { m_dragging = false; }

void recFrame::showActive(bool active) {
  for (const int id : {int(kCloseBoxId), int(kMinimizeBoxId)})
    if (auto* box = dynamic_cast<recLabelButton*>(FindWindow(id))) box->setCurrentState(active ? kStateUp : kStateDisabled);
}

void recFrame::onActivated(wxActivateEvent& event) {
  showActive(event.GetActive());
  // Back from another window (a message box closed): the buttons look hovered only under the
  // pointer.
  if (event.GetActive()) buttonsFollowPointer();
  event.Skip();
}

void recFrame::onAppActivated(wxActivateEvent& event) {
  showActive(event.GetActive());
  event.Skip();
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

// ---------------------------------------------------------------------------------------------
// Controls' events

void recFrame::onButton(wxCommandEvent& event) {
  if (event.GetId() == kListHideButtonId)
    onHideButtonPressed();
  else
    m_controller->onClick(event.GetId());
}

void recFrame::onToggle(wxCommandEvent& event) {
  const int state = event.GetClientData() ? *static_cast<int*>(event.GetClientData()) : event.GetInt();
  switch (event.GetId()) {
    case kPlayVolumemarkId: m_controller->onPlayVolumemarkPressed(state); break;
    case kRecordVolumemarkId: m_recordVolumemark->setCurrentState(kStateUp); break;  // it only shows the mute
    case kAgcToggleId: m_controller->onAgcButtonPressed(state == kStateDown); break;
    case kPhonetestToggleId: m_controller->onPhonetestButtonPressed(); break;
    default: break;
  }
}

void recFrame::onScroll(wxScrollEvent& event) {
  switch (event.GetId()) {
    case kPlayVolumeBarId: m_controller->onPlayVolumebarChanged(m_playVolumebar->getCurrentValue()); break;
    case kRecordVolumeBarId: m_controller->onRecordVolumebarChanged(m_recordVolumebar->getCurrentValue()); break;
    case kTimeBarId: m_controller->onTimebarChanged(); break;
    default: event.Skip(); break;
  }
}

void recFrame::onMenu(wxCommandEvent& event) {
  if (event.GetId() == wxID_ABOUT)
    m_controller->onSettingButtonPressed(true);
  else
    m_controller->onLogoButtonPressed();
}

void recFrame::onHideButtonPressed() {
  auto* hideButton = dynamic_cast<recLabelButton*>(FindWindow(kListHideButtonId));
  const wxSize size = GetClientSize();
  const bool fold = m_list && m_list->IsShown();
  if (fold) {
    // The keyboard focus does not go away with the list: the window keeps it, so that its keys
    // (Ctrl+Q) still reach it.
    const wxWindow* focus = FindFocus();
    const bool listHadFocus = focus && (focus == m_list || m_list->IsDescendant(const_cast<wxWindow*>(focus)));
    m_list->Hide();
    if (listHadFocus) SetFocus();
    m_currentBackground = &m_halfBackground;
    SetClientSize(size.x, size.y / 2);
  } else {
    if (m_list) {
      m_list->Show();
      if (FindFocus() == this) m_list->SetFocus();
    }
    SetClientSize(size.x, size.y * 2);
    m_currentBackground = &m_fullBackground;
  }
  applyBackground();
  if (hideButton) {
    const std::string suffix = fold ? "_half" : "";
    hideButton->setUpImg(picture("hide_up" + suffix));
    hideButton->setMouseOverImg(picture("hide_mouseOver" + suffix));
    hideButton->setDownImg(picture("hide_down" + suffix));
    hideButton->setDisabledImg(picture("hide_disabled" + suffix));
  }
}

// ---------------------------------------------------------------------------------------------
// recView

void recFrame::setButtonState(int id, int state) {
  if (auto* button = dynamic_cast<recLabelButton*>(FindWindow(id))) button->setCurrentState(state);
}

void recFrame::setPhonetestToggle(bool enabled, int state) {
  m_phonetestToggle->Enable(enabled);
  m_phonetestToggle->setCurrentState(state);
}

void recFrame::showLevelGauge(bool gaugeShown) {
  m_gauge->Show(gaugeShown);
  m_timeBar->Show(!gaugeShown);
}

void recFrame::setTimeBarEnabled(bool enabled) { m_timeBar->setCurrentState(enabled ? kSliderEnabled : kSliderDisabled); }
void recFrame::setTimeBarValue(int seconds) { m_timeBar->setCurrentValue(seconds); }
int recFrame::getTimeBarValue() const { return m_timeBar->getCurrentValue(); }
void recFrame::setTimeBarMaximum(int seconds) { m_timeBar->maximum = std::max(seconds, 0); }
void recFrame::setGaugeValue(int percent) {
  percent = std::clamp(percent, 0, 100);
  // Drawn when it changed and can be seen (a hidden gauge shows its value when it shows again).
  if (percent == m_gauge->GetValue() || !recIsSeen(*m_gauge)) return;
  m_gauge->SetValue(percent);
}

void recFrame::setText(const std::string& type, const std::string& rate, const std::string& bitrate,
                       const std::string& channels, const std::string& status, int seconds) {
  m_display->setText(wx(type), wx(rate), wx(bitrate), wx(channels), wx(status), seconds);
}

namespace {

// A mark follows the device, but keeps showing the pointer over it where it would go up.
void showMark(recToggleButton& mark, int state) {
  if (state == kStateUp && mark.getCurrentState() == kStateOver) return;
  mark.setCurrentState(state);
}

}  // namespace

void recFrame::setPlayVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) {
  showMark(*m_playVolumemark, markState);
  if (barValue) m_playVolumebar->setCurrentValue(*barValue);
  m_playVolumebar->setCurrentState(barEnabled ? kSliderEnabled : kSliderDisabled);
}

void recFrame::setRecordVolumeControls(int markState, bool barEnabled, std::optional<int> barValue) {
  showMark(*m_recordVolumemark, markState);
  if (barValue) m_recordVolumebar->setCurrentValue(*barValue);
  m_recordVolumebar->setCurrentState(barEnabled ? kSliderEnabled : kSliderDisabled);
}

void recFrame::setAgcToggle(int state) { showMark(*m_agcToggle, state); }

std::string recFrame::getCurrentActivated() const { return m_list ? m_list->getCurrentActivated() : std::string(); }

void recFrame::startTraversing(const std::string& folder) {
  if (m_list) m_list->startTraversing(folder);
}

void recFrame::resetRecordingsList(const std::string& folder) {
  const bool shown = !m_list || m_list->IsShown();
  if (m_list) m_list->Destroy();
  m_list = new recListCtrl(this, kListId, {3, 200}, {520, 210}, m_core.settings);
  m_list->Show(shown);
  m_list->startTraversing(folder);
  m_list->SetFocus();
}

void recFrame::setButtonText(int id, const std::string& text, int x, int y, bool greyWhenDisabled) {
  if (auto* button = dynamic_cast<recLabelButton*>(FindWindow(id)))
    button->setText(wx(text), {x, y}, greyWhenDisabled ? *wxLIGHT_GREY : *wxBLACK);
}

void recFrame::setLabelText(int id, const std::string& text) {
  if (auto* label = dynamic_cast<recStaticText*>(FindWindow(id))) label->setText(wx(text), recFont(12), *wxBLACK);
}

std::optional<std::string> recFrame::chooseFolder(const std::string& title, const std::string& start) {
  wxDirDialog chooser(this, wx(title), wx(start));
  const int chosen = wxGetApp().showModal(chooser);
  buttonsFollowPointer();
  if (chosen != wxID_OK) return std::nullopt;
  return wx2cfString(chooser.GetPath());
}

std::optional<recSettings> recFrame::runSettingsDialog(bool about) {
  auto* dialog = new recSetDlg(this, m_core, kSettingsDialogId, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  if (!dialog->isLoaded()) {
    // A missing or damaged description: said plainly, and no dialog.
    dialog->Destroy();
    m_controller->showMessage("DialogDescriptionMissing", m_core.settingsDialogResource() + ".xrc");
    return std::nullopt;
  }
  wxGetApp().settingsDialog = dialog;
  if (about) dialog->FocusToAbout();
  const int result = wxGetApp().showModal(*dialog);
  buttonsFollowPointer();
  std::optional<recSettings> edited;
  if (result == wxXmlResource::GetXRCID("ID_OK_BUTTON")) edited = dialog->settings;
  wxGetApp().settingsDialog = nullptr;
  dialog->Destroy();
  return edited;
}

void recFrame::buttonsFollowPointer() {
  for (wxWindow* child : GetChildren())
    if (auto* button = dynamic_cast<recLabelButton*>(child)) button->followPointer();
}

void recFrame::reloadDialogResources(const std::string& language) {
  const bool chinese = language == "Traditional Chinese";
  recSetDlg::unloadDescription(chinese ? "recSetDlg_en" : "recSetDlg_cht");
  recSetDlg::loadDescription(chinese ? "recSetDlg_cht" : "recSetDlg_en");
}

void recFrame::restoreAndJumpToFrontmost() { wxGetApp().restoreAndJumpToFrontmost(); }
void recFrame::minimize() { wxGetApp().minimize(); }
void recFrame::hide() { wxGetApp().hide(); }

bool recFrame::isSettingsDialogOpen() const { return wxGetApp().settingsDialog != nullptr; }

void recFrame::settingsDialogSwitchDeviceSettings() {
  if (auto* dialog = dynamic_cast<recSetDlg*>(wxGetApp().settingsDialog)) dialog->switchDeviceSettings();
}

void recFrame::settingsDialogDeviceChanged() {
  if (auto* dialog = dynamic_cast<recSetDlg*>(wxGetApp().settingsDialog)) dialog->onDeviceChanged();
}

}  // namespace recorder
