// The recording pane of the preference sheet: the recording notice check box ("Recording
// Notice" of the recording options) and the button that opens the recorder.
#pragma once

#include <cstdint>

#include "controlcenter/core/KROCheckBoxState.h"
#include "controlcenter/core/KROObject.h"

namespace kro {

class KROUI_RecordingPreferencePanelView {
 public:
  virtual ~KROUI_RecordingPreferencePanelView() = default;
  virtual void setRecNoticeState(int32_t state) = 0;  // m_btRecNotice
  virtual int32_t recNoticeState() const = 0;
};

class KROUI_RecordingPreferencePanel : public KROObject {
 public:
  void connect(KROUI_RecordingPreferencePanelView* view) { m_View = view; }
  // Checks the box when the recording notice is on; otherwise leaves it as it is.
  void awakeFromNib();

  void toggleRecordingNotice();
  // Launches the recorder, or brings it forward.
  void openRecorder();

 private:
  KROUI_RecordingPreferencePanelView* m_View = nullptr;
};

}  // namespace kro
