/*
 * Builds the audio tab and carries values between its widgets and the audio controller. A user's
 * change calls a controller action that takes no value; what the widgets now hold is read through
 * the getters. The setters go the other way, and since the toolkit sends no choice, slider or
 * check box event for a value set by code, they do not call the controller back.
 */
#include "controlcenter/ui/AudioTabPage.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cmath>

#include "controlcenter/ui/MainWindowFrame.h"
#include "platform/ui/Text.h"

namespace kro::ui {

using ::ui::localized;
using ::ui::toWx;

AudioTabPage::AudioTabPage(wxWindow* tabView, const MainWindowFrame& window) : wxPanel(tabView), m_window(window) {
  const int gap = FromDIP(8);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  const char* labels[4] = {"UI_SKYPE_AUDIO_IN", "UI_SKYPE_AUDIO_OUT", "UI_SYSTEM_AUDIO_IN", "UI_SYSTEM_AUDIO_OUT"};
  using Action = void (AudioControlPanel::*)();
  const Action choose[4] = {&AudioControlPanel::selectSkypeAudioInDevice, &AudioControlPanel::selectSkypeAudioOutDevice,
                            &AudioControlPanel::selectSystemAudioInDevice, &AudioControlPanel::selectSystemAudioOutDevice};
  // The row number ties together the label, the action and the m_popUps slot, and PopUp values
  // index the same array. The two lists and PopUp must therefore keep one order, or a menu would
  // change another device than its label says.
  for (size_t i = 0; i < 4; ++i) {
    grid->Add(new wxStaticText(this, wxID_ANY, localized(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
    m_popUps[i] = new wxChoice(this, wxID_ANY);
    grid->Add(m_popUps[i], 1, wxEXPAND);
    // The action is captured by value because the choose array is gone once the constructor
    // returns. The controller is read only when the event comes, so the page can be built before
    // setController.
    m_popUps[i]->Bind(wxEVT_CHOICE, [this, action = choose[i]](wxCommandEvent&) {
      if (m_controller) (m_controller->*action)();
    });
  }
  column->Add(grid, 0, wxEXPAND | wxALL, gap);

  auto* handset = new wxStaticBoxSizer(wxVERTICAL, this, localized("UI_SELECTED_HANDSET"));
  const char* directions[2] = {"UI_MICROPHONE", "UI_SPEAKER"};
  const Action volume[2] = {&AudioControlPanel::setSelectedDeviceAudioInVolume,
                            &AudioControlPanel::setSelectedDeviceAudioOutVolume};
  const Action mute[2] = {&AudioControlPanel::setSelectedDeviceAudioInMute, &AudioControlPanel::setSelectedDeviceAudioOutMute};
  auto* rows = new wxFlexGridSizer(3, gap, gap);
  rows->AddGrowableCol(1);
  // As above, the index joins label, slider, mute box and actions: 0 is the microphone, 1 the
  // speaker, and Direction values index the same arrays.
  for (size_t i = 0; i < 2; ++i) {
    rows->Add(new wxStaticText(handset->GetStaticBox(), wxID_ANY, localized(directions[i])), 0, wxALIGN_CENTER_VERTICAL);
    m_sliders[i] = new wxSlider(handset->GetStaticBox(), wxID_ANY, 0, 0, 100);
    rows->Add(m_sliders[i], 1, wxEXPAND);
    m_muteButtons[i] = new wxCheckBox(handset->GetStaticBox(), wxID_ANY, localized("UI_MUTE"));
    rows->Add(m_muteButtons[i], 0, wxALIGN_CENTER_VERTICAL);
    m_sliders[i]->Bind(wxEVT_SLIDER, [this, action = volume[i]](wxCommandEvent&) {
      if (m_controller) (m_controller->*action)();
    });
    m_muteButtons[i]->Bind(wxEVT_CHECKBOX, [this, action = mute[i]](wxCommandEvent&) {
      if (m_controller) (m_controller->*action)();
    });
  }
  handset->Add(rows, 0, wxEXPAND | wxALL, gap);
  column->Add(handset, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizer(column);
}

// Replaces the whole list, and the old selection is not kept; selectPopUpItem has to follow.
void AudioTabPage::setPopUpItems(PopUp popUp, const std::vector<std::string>& titles) {
  m_popUps[popUp]->Set(toWx(titles));
}

void AudioTabPage::selectPopUpItem(PopUp popUp, int32_t index) { m_popUps[popUp]->SetSelection(index); }

// Gives -1 when nothing is selected.
int32_t AudioTabPage::indexOfSelectedPopUpItem(PopUp popUp) const { return m_popUps[popUp]->GetSelection(); }

// Compares with the notebook's current page only, so it can be true while the window itself is
// hidden.
bool AudioTabPage::isTabSelected() const { return m_window.showsPage(this); }

void AudioTabPage::setVolumeSlidersEnabled(bool enabled) {
  for (auto* slider : m_sliders) slider->Enable(enabled);
}

// The slider holds whole steps, so the value is rounded to the nearest: 33.4 reads back as 33, and
// 49.5 as 50.
void AudioTabPage::setVolumeSlider(Direction direction, double value) {
  m_sliders[direction]->SetValue(int(std::lround(value)));
}

double AudioTabPage::volumeSlider(Direction direction) const { return m_sliders[direction]->GetValue(); }

void AudioTabPage::setMuteButtonsEnabled(bool enabled) {
  for (auto* button : m_muteButtons) button->Enable(enabled);
}

void AudioTabPage::setMuteButton(Direction direction, bool on) { m_muteButtons[direction]->SetValue(on); }

bool AudioTabPage::muteButton(Direction direction) const { return m_muteButtons[direction]->GetValue(); }

}  // namespace kro::ui
