// The preference sheet's general pane on the toolkit: the launch-at-login check box.
#pragma once

#include <wx/panel.h>

#include "controlcenter/core/KROUI_PreferencePanel.h"

class wxCheckBox;

namespace kro::ui {

class GeneralPreferencePane : public wxPanel, public KROUI_PreferencePanelView {
 public:
  explicit GeneralPreferencePane(wxWindow* parent);
  void setController(KROUI_PreferencePanel* controller) { m_controller = controller; }

  void setAutoLaunchState(int32_t state) override;
  int32_t autoLaunchState() const override;

 private:
  KROUI_PreferencePanel* m_controller = nullptr;
  wxCheckBox* m_BTAutoLaunch = nullptr;
};

}  // namespace kro::ui
