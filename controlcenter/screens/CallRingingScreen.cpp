#include "controlcenter/screens/CallRingingScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void CallRingingScreen::answer() const {
  if (!isIncomingCall(m_callInfo->type())) return;
  if (Text id = m_callInfo->callID()) SkypeController::getInstance()->answerFor(*id);
}

void CallRingingScreen::onLeftmenu(const Text&, ScreenManager&) { answer(); }
void CallRingingScreen::onYes(const Text&, ScreenManager&) { answer(); }
void CallRingingScreen::onRightmenu(const Text&, ScreenManager&) { endCall(); }
void CallRingingScreen::onNo(const Text&, ScreenManager&) { endCall(); }

void CallRingingScreen::onRecord(const Text&, ScreenManager&) {
  RecorderController* recorder = RecorderController::getInstance();
  if (isIncomingCall(m_callInfo->type()) && !recorder->isRecorderExists()) recorder->activateRecorder();
}

graphics::Image CallRingingScreen::getComposedImage() {
  CallScreenLayout layout;
  const int32_t type = m_callInfo->type();
  if (isIncomingCall(type) || isOutgoingCall(type)) {
    const bool incoming = isIncomingCall(type);
    layout.stateLine = resources::localizedString(incoming ? "IDS_KITE2_INCOMING" : "IDS_KITE2_RINGING");
    layout.leftHint = incoming ? resources::localizedString("IDS_KITE2_ANSWER") : "";
    layout.rightHint = resources::localizedString(incoming ? "IDS_KITE2_REJECT" : "IDS_KITE2_END");
    placeCallName(layout, *m_callInfo);
  }
  return composeCallScreen(*m_callInfo, layout);
}

}  // namespace screens
