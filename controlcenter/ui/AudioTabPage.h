// The audio tab on the toolkit: the four device menus, and the sliders (0 to 100) and mute boxes
// of the selected handset.
#pragma once

#include <wx/panel.h>

#include <array>

#include "controlcenter/core/AudioControlPanel.h"

class wxCheckBox;
class wxChoice;
class wxSlider;

namespace kro::ui {

class MainWindowFrame;

// Is at once the notebook page and the view its controller works through, so the controller needs
// no toolkit types.
class AudioTabPage : public wxPanel, public AudioControlPanelView {
 public:
  AudioTabPage(wxWindow* tabView, const MainWindowFrame& window);
  void setController(AudioControlPanel* controller) { m_controller = controller; }

  void setPopUpItems(PopUp popUp, const std::vector<std::string>& titles) override;
  void selectPopUpItem(PopUp popUp, int32_t index) override;
  int32_t indexOfSelectedPopUpItem(PopUp popUp) const override;
  bool isTabSelected() const override;
  void setVolumeSlidersEnabled(bool enabled) override;
  void setVolumeSlider(Direction direction, double value) override;
  double volumeSlider(Direction direction) const override;
  void setMuteButtonsEnabled(bool enabled) override;
  void setMuteButton(Direction direction, bool on) override;
  bool muteButton(Direction direction) const override;

 private:
  // Held by reference for isTabSelected, so the frame must outlive the page.
  const MainWindowFrame& m_window;
  // Not owned; null until setController, and until then the widgets' events do nothing.
  AudioControlPanel* m_controller = nullptr;
  // The widgets belong to their parent windows, which delete them; these pointers only reach them,
  // and are indexed by PopUp here and by Direction below.
  std::array<wxChoice*, 4> m_popUps{};
  std::array<wxSlider*, 2> m_sliders{};
  std::array<wxCheckBox*, 2> m_muteButtons{};
};

}  // namespace kro::ui
