#include "controlcenter/screens/MenuScreen.h"

#include <memory>

#include "controlcenter/screens/PlaceholderScreens.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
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

void MenuScreen::onUp(const Text&, ScreenManager& controller) {
  m_currentItemIndex = itemListUp(m_currentItemIndex, static_cast<int>(resources::menuItems().size()));
  controller.updateScreen();
}

void MenuScreen::onDown(const Text&, ScreenManager& controller) {
  m_currentItemIndex = itemListDown(m_currentItemIndex, static_cast<int>(resources::menuItems().size()));
  controller.updateScreen();
}

graphics::Image MenuScreen::getComposedImage() {
  const std::vector<std::string> items = resources::menuItems();
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createTitle(resources::localizedString("IDS_KITE2_MENU")), kTitleRow);
  float w = 0;
  if (const auto select = resources::selectIcon()) {
    canvas.drawImage(*select, kMarkerPoint);
    w = static_cast<float>(select->width());
  }
  const size_t index = static_cast<size_t>(m_currentItemIndex);
  if (index < items.size()) canvas.drawText(createItem(items[index]), {w, 32, kScreenWidth - w, 16});
  if (index + 1 < items.size()) canvas.drawText(createItem(items[index + 1]), {w, 16, kScreenWidth - w, 16});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_SELECT")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  return image;
}

}  // namespace screens
