#include "controlcenter/screens/SettingScreen.h"

#include <memory>

#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/StatusSettingScreen.h"
#include "controlcenter/screens/ToneSettingScreen.h"
#include "controlcenter/screens/resources.h"

namespace screens {

std::vector<std::string> SettingScreen::items() const { return resources::settingItems(); }

void SettingScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  if (m_currentItemIndex == 0)
    controller.pushScreen(std::make_shared<StatusSettingScreen>());
  else if (m_currentItemIndex == 1)
    controller.pushScreen(std::make_shared<ToneSettingScreen>());
}

graphics::Image SettingScreen::getComposedImage() { return composeNavigation("IDS_KITE2_SETTING"); }

}  // namespace screens
