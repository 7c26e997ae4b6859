// The preference sheet on the toolkit: the general and the recording pane, and the close button
// (also Esc), which ends the sheet through the main window's controller.
#pragma once

#include <wx/dialog.h>

namespace kro {
class ControlPanel;
}

namespace kro::ui {

class GeneralPreferencePane;
class RecordingPreferencePane;

class PreferenceSheet : public wxDialog {
 public:
  explicit PreferenceSheet(wxWindow* mainWindow);
  void setController(ControlPanel* controller) { m_controller = controller; }

  GeneralPreferencePane* generalPane() const { return m_general; }
  RecordingPreferencePane* recordingPane() const { return m_recording; }

 private:
  void end();

  ControlPanel* m_controller = nullptr;
  GeneralPreferencePane* m_general = nullptr;
  RecordingPreferencePane* m_recording = nullptr;
};

}  // namespace kro::ui
