// The choice of call log: dialled, missed or received calls.
#pragma once

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class CallListSelectScreen : public ItemListScreen {
 public:
  // Opens the log under the cursor.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;
};

}  // namespace screens
