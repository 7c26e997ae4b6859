#include "controlcenter/screens/CallInProgressScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

std::string CallInProgressScreen::dtmfCommand(const std::string& callID, const std::string& key) {
  return "SET CALL " + callID + " DTMF " + key;
}

void CallInProgressScreen::leftCallAction() { SkypeController::getInstance()->holdCallWithConference(*m_callInfo); }

void CallInProgressScreen::onNo(const Text&, ScreenManager&) {
  endCall();
  RecorderController::getInstance()->stop();
}

void CallInProgressScreen::sendDTMF(const Text& key) const {
  if (!key) return;
  SkypeController* skype = SkypeController::getInstance();
  for (const std::string& id : skype->confCallsOrSelf(*m_callInfo)) skype->sendSkypeCommand(dtmfCommand(id, *key));
}

void CallInProgressScreen::onDigit(const Text& key, ScreenManager&) { sendDTMF(key); }
void CallInProgressScreen::onAsterisk(const Text& key, ScreenManager&) { sendDTMF(key); }
void CallInProgressScreen::onSharp(const Text& key, ScreenManager&) { sendDTMF(key); }

graphics::Image CallInProgressScreen::getComposedImage() {
  // A stale "recording" status while no recorder runs shows the plain call.
  const int32_t mode = m_recorderExist ? m_recorderStatus : RecorderController::kIdle;
  CallScreenLayout layout;
  std::string thirdRow;
  switch (mode) {
    case RecorderController::kIdle:
      thirdRow = durationText(m_callInfo->duration());
      layout.leftHint = resources::localizedString("IDS_KITE2_HOLD");
      break;
    case RecorderController::kRecording:
      thirdRow = resources::localizedString("IDS_KITE2_RECORDINGCONVERSATION");
      layout.leftHint = resources::localizedString("IDS_KITE2_PAUSE");
      break;
    case RecorderController::kPaused:
      thirdRow = resources::localizedString("IDS_KITE2_PAUSERECORDING");
      layout.leftHint = resources::localizedString("IDS_KITE2_RESUME");
      break;
    default:
      return composeCallScreen(*m_callInfo, layout);
  }
  layout.rightHint = resources::localizedString("IDS_KITE2_END");
  placeCallName(layout, *m_callInfo);
  if (layout.top != CallScreenLayout::Top::none) layout.stateLine = thirdRow;
  return composeCallScreen(*m_callInfo, layout);
}

}  // namespace screens
