/*
 * Shows the launch-at-login check box and passes a user's click to the controller, which can read
 * the new state through autoLaunchState. Clicks before setController do nothing.
 */
#include "controlcenter/ui/GeneralPreferencePane.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "platform/ui/Text.h"

namespace kro::ui {

GeneralPreferencePane::GeneralPreferencePane(wxWindow* parent) : wxPanel(parent) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_BTAutoLaunch = new wxCheckBox(this, wxID_ANY, ::ui::localized("UI_AUTO_LAUNCH"));
  column->Add(m_BTAutoLaunch, 0, wxALL, FromDIP(12));
  SetSizer(column);
  m_BTAutoLaunch->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (m_controller) m_controller->toggleAutoLaunch();
  });
}

// Any state but kCheckBoxOn clears the box, so it reads back as kCheckBoxOff.
void GeneralPreferencePane::setAutoLaunchState(int32_t state) { m_BTAutoLaunch->SetValue(state == kCheckBoxOn); }

int32_t GeneralPreferencePane::autoLaunchState() const { return m_BTAutoLaunch->GetValue() ? kCheckBoxOn : kCheckBoxOff; }

}  // namespace kro::ui
