#include "controlcenter/screens/RingToneSettingScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

RingToneSettingScreen::RingToneSettingScreen(ScreenManager& controller) : m_screenManager(controller.weak_from_this()) {}

std::vector<std::string> RingToneSettingScreen::items() const { return resources::ringToneSettingItems(); }

void RingToneSettingScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  controller.setRingStyle(m_currentItemIndex);
  controller.ringPreview();
  controller.updateScreen();
}

// The row's tone plays, then the stored style is put back as it was.
void RingToneSettingScreen::moveAndPreview(bool up, ScreenManager& controller) {
  const int32_t stored = controller.getRingStyle();
  moveCursor(up);
  controller.setRingStyle(m_currentItemIndex);
  controller.ringPreview();
  controller.setRingStyle(stored);
  controller.updateScreen();
}

void RingToneSettingScreen::onUp(const Text&, ScreenManager& controller) { moveAndPreview(true, controller); }
void RingToneSettingScreen::onDown(const Text&, ScreenManager& controller) { moveAndPreview(false, controller); }

graphics::Image RingToneSettingScreen::getComposedImage() {
  const auto manager = m_screenManager.lock();
  const auto check = resources::checkIcon();
  return composeChoiceList(resources::localizedString("IDS_KITE2_RINGTONE"), items(), m_currentItemIndex,
                           manager ? manager->getRingStyle() : -1, check ? static_cast<float>(check->width()) : 0.0f);
}

}  // namespace screens
