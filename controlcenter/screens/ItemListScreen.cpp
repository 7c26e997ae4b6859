#include "controlcenter/screens/ItemListScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void ItemListScreen::moveCursor(bool up) {
  const int count = static_cast<int>(items().size());
  m_currentItemIndex = up ? itemListUp(m_currentItemIndex, count) : itemListDown(m_currentItemIndex, count);
}

void ItemListScreen::onUp(const Text&, ScreenManager& controller) {
  moveCursor(true);
  controller.updateScreen();
}

void ItemListScreen::onDown(const Text&, ScreenManager& controller) {
  moveCursor(false);
  controller.updateScreen();
}

graphics::Image ItemListScreen::composeNavigation(const char* titleKey) const {
  const std::vector<std::string> rows = items();
  return composeNavigationList(resources::localizedString(titleKey), entryAt(rows, m_currentItemIndex),
                               entryAt(rows, m_currentItemIndex + 1), resources::localizedString("IDS_KITE2_SELECT"),
                               resources::localizedString("IDS_KITE2_BACK"));
}

}  // namespace screens
