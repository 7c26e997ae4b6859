// The choice of contact group: all contacts, the SkypeOut contacts, or one of the user's own
// groups (as they were when the chooser opened).
#pragma once

#include <string>
#include <vector>

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class ContactListSelectScreen : public ItemListScreen {
 public:
  // Ends the rows.
  static constexpr const char* kSeparator = "==============";

  ContactListSelectScreen();

  // The rows stay as they were built.
  void onContactInfoUpdated(const std::shared_ptr<contactInfo>&, ScreenManager&) override {}
  // Opens the group under the cursor.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override { return m_groupList; }

  int32_t currentGroup() const { return m_currentItemIndex; }

 private:
  std::vector<std::string> m_groupList;
};

}  // namespace screens
