// The settings: the user's Skype status, or the tones.
#pragma once

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class SettingScreen : public ItemListScreen {
 public:
  // Opens the status or the tone settings.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;
};

}  // namespace screens
