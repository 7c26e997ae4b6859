#include "controlcenter/screens/StatusSettingScreen.h"

#include <array>

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

namespace {

// The status code of each row: online, SkypeMe, away, not available, do not disturb,
// invisible, offline.
constexpr std::array<int32_t, 7> kStatusOfRow = {5, 6, 0, 3, 1, 2, 4};
constexpr int32_t kOfflineRow = 6;

}  // namespace

int32_t StatusSettingScreen::statusOfRow(int32_t row) {
  return row >= 0 && row < static_cast<int32_t>(kStatusOfRow.size()) ? kStatusOfRow[static_cast<size_t>(row)] : -1;
}

int32_t StatusSettingScreen::rowOfStatus(int32_t status) {
  // Offline, SkypeOut and every unknown code show on the offline row.
  for (size_t row = 0; row < kStatusOfRow.size(); ++row)
    if (kStatusOfRow[row] == status) return static_cast<int32_t>(row);
  return kOfflineRow;
}

int32_t StatusSettingScreen::rowOfCurrentUser() {
  const auto user = SkypeController::getInstance()->currentUser();
  return user ? rowOfStatus(user->status()) : -1;
}

StatusSettingScreen::StatusSettingScreen() : m_checkedItemIndex(rowOfCurrentUser()) {}

std::vector<std::string> StatusSettingScreen::items() const { return resources::statusSettingItems(); }

void StatusSettingScreen::onContactInfoUpdated(const std::shared_ptr<contactInfo>&, ScreenManager& controller) {
  m_checkedItemIndex = rowOfCurrentUser();
  controller.updateScreen();
}

void StatusSettingScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  // The mark moves before Skype reports the new status.
  SkypeController::getInstance()->setCurrentUserStauts(statusOfRow(m_currentItemIndex));
  m_checkedItemIndex = m_currentItemIndex;
  controller.updateScreen();
}

graphics::Image StatusSettingScreen::getComposedImage() {
  const auto select = resources::selectIcon();
  return composeChoiceList(resources::localizedString("IDS_KITE2_SKYPESTATUS"), items(), m_currentItemIndex,
                           m_checkedItemIndex, select ? static_cast<float>(select->width()) : 0.0f);
}

}  // namespace screens
