#include "controlcenter/screens/CallOnHoldScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void CallOnHoldScreen::leftCallAction() { SkypeController::getInstance()->resumeCallWithConference(*m_callInfo); }

void CallOnHoldScreen::onNo(const Text&, ScreenManager&) { endCall(); }

void CallOnHoldScreen::onSkype(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onSkype, key, controller);
}
void CallOnHoldScreen::onOut(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onOut, key, controller);
}
void CallOnHoldScreen::onList(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onList, key, controller);
}
void CallOnHoldScreen::onDigit(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onDigit, key, controller);
}
void CallOnHoldScreen::onAsterisk(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onAsterisk, key, controller);
}
void CallOnHoldScreen::onSharp(const Text& key, ScreenManager& controller) {
  leaveAndPassOn(&Screenable::onSharp, key, controller);
}

graphics::Image CallOnHoldScreen::getComposedImage() {
  // Every held call is named over the upper half, telephone-number calls too.
  CallScreenLayout layout;
  layout.top = CallScreenLayout::Top::nameBlock;
  if (m_recorderStatus >= RecorderController::kIdle && m_recorderStatus <= RecorderController::kPaused) {
    const bool recording = m_recorderStatus != RecorderController::kIdle;
    layout.stateLine = resources::localizedString("IDS_KITE2_CALLONHOLD");
    layout.leftHint =
        resources::localizedString(m_recorderStatus == RecorderController::kRecording ? "IDS_KITE2_PAUSE" : "IDS_KITE2_RESUME");
    layout.rightHint = resources::localizedString(recording ? "IDS_KITE2_STOP" : "IDS_KITE2_END");
  }
  return composeCallScreen(*m_callInfo, layout);
}

}  // namespace screens
