#include "controlcenter/core/KROUI_RecordingPreferencePanel.h"

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "controlcenter/core/KRORecorderController.h"

namespace kro {

void KROUI_RecordingPreferencePanel::awakeFromNib() {
  const foundation::Value options(KROPreferenceController::getRecordingOptions());
  if (options[KROPreferenceController::kRecordingNotice].boolValue()) m_View->setRecNoticeState(kCheckBoxOn);
}

void KROUI_RecordingPreferencePanel::toggleRecordingNotice() {
  const int32_t state = m_View->recNoticeState();
  if (state != kCheckBoxOn && state != kCheckBoxOff) return;
  foundation::Dictionary options = KROPreferenceController::getRecordingOptions();
  options[KROPreferenceController::kRecordingNotice] = state == kCheckBoxOn;
  KROPreferenceController::setRecordingOptions(options);
}

void KROUI_RecordingPreferencePanel::openRecorder() {
  if (auto* controlCenter = KROControlCenter::defaultControlCenter())
    controlCenter->recorderController()->activateRecorder();
}

}  // namespace kro
