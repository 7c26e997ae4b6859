#include "controlcenter/ui/RecordingPreferencePane.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "platform/ui/Text.h"

namespace kro::ui {

RecordingPreferencePane::RecordingPreferencePane(wxWindow* parent) : wxPanel(parent) {
  const int gap = FromDIP(12);
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_btRecNotice = new wxCheckBox(this, wxID_ANY, ::ui::localized("UI_RECORDING_NOTICE"));
  column->Add(m_btRecNotice, 0, wxALL, gap);
  auto* recorder = new wxButton(this, wxID_ANY, ::ui::localized("UI_OPEN_RECORDER"));
  column->Add(recorder, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizer(column);
  m_btRecNotice->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (m_controller) m_controller->toggleRecordingNotice();
  });
  recorder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_controller) m_controller->openRecorder();
  });
}

void RecordingPreferencePane::setRecNoticeState(int32_t state) { m_btRecNotice->SetValue(state == kCheckBoxOn); }

int32_t RecordingPreferencePane::recNoticeState() const { return m_btRecNotice->GetValue() ? kCheckBoxOn : kCheckBoxOff; }

}  // namespace kro::ui
