#include "controlcenter/screens/VoicemailPlayingScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/vmInfo.h"

namespace screens {

void VoicemailPlayingScreen::onVoicemailInfoUpdated(const std::shared_ptr<vmInfo>& voicemail, ScreenManager&) {
  if (voicemail && voicemail->vmID() == m_vmID) SkypeController::getInstance()->finishPlayingVoicemail(m_vmID);
}

void VoicemailPlayingScreen::onRightmenu(const Text&, ScreenManager& controller) {
  SkypeController::getInstance()->finishPlayingVoicemail(m_vmID);
  controller.removeMe(this);
}

graphics::Image VoicemailPlayingScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_PLAYINGVM", kBody, "", "IDS_KITE2_END");
}

}  // namespace screens
