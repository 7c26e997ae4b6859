#include "controlcenter/ui/PreferenceSheet.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "controlcenter/core/ControlPanel.h"
#include "controlcenter/ui/GeneralPreferencePane.h"
#include "controlcenter/ui/RecordingPreferencePane.h"
#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kro::ui {

using ::ui::localized;

PreferenceSheet::PreferenceSheet(wxWindow* mainWindow)
    : wxDialog(mainWindow, wxID_ANY, localized("UI_PREFERENCES_TITLE"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX) {
  const int gap = FromDIP(10);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* panes = new wxNotebook(this, wxID_ANY);
  m_general = new GeneralPreferencePane(panes);
  m_recording = new RecordingPreferencePane(panes);
  panes->AddPage(m_general, localized("UI_PANE_GENERAL"));
  panes->AddPage(m_recording, localized("UI_PANE_RECORDING"));
  column->Add(panes, 1, wxEXPAND | wxALL, gap);
  auto* close = new wxButton(this, wxID_ANY, localized("UI_CLOSE"));
  column->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(column);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end(); });
  // Esc is the Close button, as Cancel is on a desktop; Ctrl+Q quits the program from here as
  // from the main window.
  SetEscapeId(close->GetId());
  ::ui::quitOnCtrlQ(*this);
  ::ui::hideWhenClosed(*this, [this] { end(); });
}

void PreferenceSheet::end() {
  if (m_controller)
    m_controller->endPreferenceWindow();
  else
    Hide();
}

}  // namespace kro::ui
