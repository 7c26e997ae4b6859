#include "controlcenter/ui/RingStyleSettingPage.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>

#include "platform/ui/Text.h"

namespace kro::ui {

using ::ui::localized;

RingStyleSettingPage::RingStyleSettingPage(wxWindow* tabView, bool withKeyVolume) : wxPanel(tabView) {
  const int gap = FromDIP(8);
  auto* grid = new wxFlexGridSizer(3, gap, gap);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, localized("UI_RING_STYLE")), 0, wxALIGN_CENTER_VERTICAL);
  m_RingStyleList = new wxChoice(this, wxID_ANY);
  grid->Add(m_RingStyleList, 1, wxEXPAND);
  auto* preview = new wxButton(this, wxID_ANY, localized("UI_PREVIEW"));
  grid->Add(preview, 0);
  if (withKeyVolume) {
    grid->Add(new wxStaticText(this, wxID_ANY, localized("UI_KEY_TONE_VOLUME")), 0, wxALIGN_CENTER_VERTICAL);
    m_KeyVolume = new wxSlider(this, wxID_ANY, 0, 0, 100);
    grid->Add(m_KeyVolume, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_KeyVolume->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
      if (m_keyVolumeController) m_keyVolumeController->setKeyVolume();
    });
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxEXPAND | wxALL, gap);
  SetSizer(column);
  m_RingStyleList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (m_controller) m_controller->selectRingStyle();
  });
  preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_controller) m_controller->ringStylePreview();
  });
}

void RingStyleSettingPage::setRingStyleItems(const std::vector<std::string>& titles) {
  m_RingStyleList->Set(::ui::toWx(titles));
}

void RingStyleSettingPage::selectRingStyle(int32_t index) { m_RingStyleList->SetSelection(index); }

int32_t RingStyleSettingPage::selectedRingStyle() const { return m_RingStyleList->GetSelection(); }

void RingStyleSettingPage::setKeyVolume(double value) {
  if (m_KeyVolume) m_KeyVolume->SetValue(int(std::lround(value * 100.0)));
}

double RingStyleSettingPage::keyVolume() const { return m_KeyVolume ? m_KeyVolume->GetValue() / 100.0 : 0.0; }

}  // namespace kro::ui
