// The user's own Skype status: the rows online, SkypeMe, away, not available, do not disturb,
// invisible and offline, the one in force checked. The left soft key sets the status under
// the cursor; the check mark moves at once and follows every later report of the status.
#pragma once

#include <cstdint>

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class StatusSettingScreen : public ItemListScreen {
 public:
  // The check mark on the row of the user's status.
  StatusSettingScreen();

  // The user's status was reported: the check mark follows it.
  void onContactInfoUpdated(const std::shared_ptr<contactInfo>& contact, ScreenManager& controller) override;
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;

  int32_t checkedItemIndex() const { return m_checkedItemIndex; }
  // The status code a row sets, and the row that shows a status code.
  static int32_t statusOfRow(int32_t row);
  static int32_t rowOfStatus(int32_t status);

 private:
  // The row of the current user's status; no row while no user is known.
  static int32_t rowOfCurrentUser();

  int32_t m_checkedItemIndex;
};

}  // namespace screens
