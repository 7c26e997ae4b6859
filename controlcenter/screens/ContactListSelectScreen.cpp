#include "controlcenter/screens/ContactListSelectScreen.h"

#include <memory>

#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

ContactListSelectScreen::ContactListSelectScreen() {
  m_groupList.push_back(resources::localizedString("IDS_KITE2_ALLCONTACT"));
  m_groupList.push_back(resources::localizedString("IDS_KITE2_SKYPEOUT"));
  for (const auto& [id, group] : SkypeController::getInstance()->customGroups())
    m_groupList.push_back(group ? group->name().value_or("") : std::string());
  m_groupList.emplace_back(kSeparator);
}

void ContactListSelectScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  controller.pushScreen(std::make_shared<ContactListScreen>(m_currentItemIndex));
}

graphics::Image ContactListSelectScreen::getComposedImage() { return composeNavigation("IDS_KITE2_CONTACTLIST"); }

}  // namespace screens
