// The tone settings: the ring tone, or the key tone.
#pragma once

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class ToneSettingScreen : public ItemListScreen {
 public:
  // Opens the ring tone or the key tone setting, for the handset that delivered the key.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;
};

}  // namespace screens
