// The recording tab on the toolkit: a line about recording and the recorder button, which opens
// the recorder through the recording pane's action.
#pragma once

#include <wx/panel.h>

namespace kro {
class KROUI_RecordingPreferencePanel;
}

namespace kro::ui {

class RecordingTabPage : public wxPanel {
 public:
  explicit RecordingTabPage(wxWindow* tabView);
  void setController(KROUI_RecordingPreferencePanel* controller) { m_controller = controller; }

 private:
  KROUI_RecordingPreferencePanel* m_controller = nullptr;
};

}  // namespace kro::ui
