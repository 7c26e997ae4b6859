#include "controlcenter/screens/CallListSelectScreen.h"

#include <memory>

#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void CallListSelectScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  controller.pushScreen(std::make_shared<CallListScreen>(m_currentItemIndex));
}

std::vector<std::string> CallListSelectScreen::items() const { return resources::callListSelectItems(); }

graphics::Image CallListSelectScreen::getComposedImage() { return composeNavigation("IDS_KITE2_CALLLIST"); }

}  // namespace screens
