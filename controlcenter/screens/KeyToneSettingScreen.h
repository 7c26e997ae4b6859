// The handset's key tone, on or off.
#pragma once

#include <memory>

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class KeyToneSettingScreen : public ItemListScreen {
 public:
  explicit KeyToneSettingScreen(ScreenManager& controller);

  // On sets the key tone volume to 1.0, off to 0.0.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;

 private:
  std::weak_ptr<ScreenManager> m_screenManager;
};

}  // namespace screens
