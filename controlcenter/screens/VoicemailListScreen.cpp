#include "controlcenter/screens/VoicemailListScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

VoicemailListScreen::VoicemailListScreen() : m_voicemailIDs(SkypeController::getInstance()->sortedVoicemailIDs()) {}

void VoicemailListScreen::onVoicemailInfoUpdated(const std::shared_ptr<vmInfo>&, ScreenManager& controller) {
  const std::optional<std::string> shown = entryUnder(m_voicemailIDs, m_currentVoicemail);
  m_voicemailIDs = SkypeController::getInstance()->sortedVoicemailIDs();
  m_currentVoicemail = reanchoredCursor(m_currentVoicemail, shown, m_voicemailIDs);
  controller.updateScreen();
}

void VoicemailListScreen::onLeftmenu(const Text&, ScreenManager&) {
  // Skype decides, also about a voicemail that has gone meanwhile.
  if (const auto id = entryUnder(m_voicemailIDs, m_currentVoicemail)) SkypeController::getInstance()->playVoicemail(*id);
}

void VoicemailListScreen::onUp(const Text&, ScreenManager& controller) {
  m_currentVoicemail = dataListUp(m_currentVoicemail, static_cast<int>(m_voicemailIDs.size()));
  controller.updateScreen();
}

void VoicemailListScreen::onDown(const Text&, ScreenManager& controller) {
  m_currentVoicemail = dataListDown(m_currentVoicemail, static_cast<int>(m_voicemailIDs.size()));
  controller.updateScreen();
}

graphics::Image VoicemailListScreen::getComposedImage() {
  const std::string title = resources::localizedString("IDS_KITE2_VOICEMAIL");
  if (m_voicemailIDs.empty()) {
    graphics::Image image = createEmptyScreen();
    graphics::Canvas canvas(image);
    canvas.drawText(createTitle(title), kTitleRow);
    canvas.drawText(createUserName(resources::localizedString("IDS_KITE2_NOINFO")), kBody);
    canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
    return image;
  }
  // Names are looked up at each drawing; a voicemail the model no longer holds leaves its row blank.
  const VoicemailMap voicemails = SkypeController::getInstance()->voicemails();
  auto nameOf = [&](int32_t index) -> std::string {
    const auto id = entryUnder(m_voicemailIDs, index);
    const auto found = id ? voicemails.find(*id) : voicemails.end();
    return found != voicemails.end() && found->second ? found->second->partnerName().value_or("") : std::string();
  };
  const bool last = m_currentVoicemail + 1 >= static_cast<int32_t>(m_voicemailIDs.size());
  return composeNavigationList(title, nameOf(m_currentVoicemail), last ? kEndMarker : nameOf(m_currentVoicemail + 1),
                               resources::localizedString("IDS_KITE2_PLAY"), resources::localizedString("IDS_KITE2_BACK"));
}

}  // namespace screens
