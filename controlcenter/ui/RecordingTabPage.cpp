#include "controlcenter/ui/RecordingTabPage.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "controlcenter/core/KROUI_RecordingPreferencePanel.h"
#include "platform/ui/Text.h"

namespace kro::ui {

RecordingTabPage::RecordingTabPage(wxWindow* tabView) : wxPanel(tabView) {
  const int gap = FromDIP(10);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, ::ui::localized("UI_RECORDING_TEXT")), 0, wxALL, gap);
  auto* recorder = new wxButton(this, wxID_ANY, ::ui::localized("UI_OPEN_RECORDER"));  // m_BTtovaCAP
  column->Add(recorder, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizer(column);
  recorder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_controller) m_controller->openRecorder();
  });
}

}  // namespace kro::ui
