#include "controlcenter/screens/MenuScreen.h"

#include <memory>

#include "controlcenter/screens/CallListSelectScreen.h"
#include "controlcenter/screens/ContactListSelectScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SettingScreen.h"
#include "controlcenter/screens/VoicemailListScreen.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void MenuScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  switch (m_currentItemIndex) {
    case 0:
      controller.pushScreen(std::make_shared<CallListSelectScreen>());
      break;
    case 1:
      controller.pushScreen(std::make_shared<ContactListSelectScreen>());
      break;
    case 2:
      controller.pushScreen(std::make_shared<VoicemailListScreen>());
      break;
    case 3:
      controller.pushScreen(std::make_shared<SettingScreen>());
      break;
    default:
      recordAction(controller);
      break;
  }
}

std::vector<std::string> MenuScreen::items() const { return resources::menuItems(); }

graphics::Image MenuScreen::getComposedImage() { return composeNavigation("IDS_KITE2_MENU"); }

}  // namespace screens
