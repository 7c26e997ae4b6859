// The main menu: call logs, contacts, voicemails, settings and the recorder, one entry under
// the cursor and the next below it.
#pragma once

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class MenuScreen : public ItemListScreen {
 public:
  // Opens the entry under the cursor.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;
};

}  // namespace screens
