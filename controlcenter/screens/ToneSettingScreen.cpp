#include "controlcenter/screens/ToneSettingScreen.h"

#include <memory>

#include "controlcenter/screens/KeyToneSettingScreen.h"
#include "controlcenter/screens/RingToneSettingScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

std::vector<std::string> ToneSettingScreen::items() const { return resources::toneSettingItems(); }

void ToneSettingScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  if (m_currentItemIndex == 0)
    controller.pushScreen(std::make_shared<RingToneSettingScreen>(controller));
  else if (m_currentItemIndex == 1)
    controller.pushScreen(std::make_shared<KeyToneSettingScreen>(controller));
}

graphics::Image ToneSettingScreen::getComposedImage() { return composeNavigation("IDS_KITE2_TONESETTING"); }

}  // namespace screens
