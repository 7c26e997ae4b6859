// The preference sheet's recording pane on the toolkit: the recording notice check box and the
// button that opens the recorder.
#pragma once

#include <wx/panel.h>

#include "controlcenter/core/KROUI_RecordingPreferencePanel.h"

class wxCheckBox;

namespace kro::ui {

class RecordingPreferencePane : public wxPanel, public KROUI_RecordingPreferencePanelView {
 public:
  explicit RecordingPreferencePane(wxWindow* parent);
  void setController(KROUI_RecordingPreferencePanel* controller) { m_controller = controller; }

  void setRecNoticeState(int32_t state) override;
  int32_t recNoticeState() const override;

 private:
  KROUI_RecordingPreferencePanel* m_controller = nullptr;
  wxCheckBox* m_btRecNotice = nullptr;
};

}  // namespace kro::ui
