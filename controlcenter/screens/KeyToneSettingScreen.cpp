#include "controlcenter/screens/KeyToneSettingScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

KeyToneSettingScreen::KeyToneSettingScreen(ScreenManager& controller) : m_screenManager(controller.weak_from_this()) {}

std::vector<std::string> KeyToneSettingScreen::items() const { return resources::keyToneSettingItems(); }

void KeyToneSettingScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  controller.setKeyToneVolume(m_currentItemIndex == 0 ? 1.0f : 0.0f);
  controller.updateScreen();
}

graphics::Image KeyToneSettingScreen::getComposedImage() {
  // Any volume above 0 is on; 0, and no handset (-1), are off.
  const auto manager = m_screenManager.lock();
  const int32_t checked = manager && manager->getKeyToneVolume() > 0.0f ? 0 : 1;
  const auto check = resources::checkIcon();
  return composeChoiceList(resources::localizedString("IDS_KITE2_KEYTONE"), items(), m_currentItemIndex, checked,
                           check ? static_cast<float>(check->width()) : 0.0f);
}

}  // namespace screens
