// The handset's ring style: silence or one of ten tones. Moving the cursor plays the tone of
// the row it reaches and leaves the stored style as it was; the left soft key stores the row.
#pragma once

#include <memory>

#include "controlcenter/screens/ItemListScreen.h"

namespace screens {

class RingToneSettingScreen : public ItemListScreen {
 public:
  // The handset whose style it shows and sets; the cursor starts on silence.
  explicit RingToneSettingScreen(ScreenManager& controller);

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;
  std::vector<std::string> items() const override;

 private:
  void moveAndPreview(bool up, ScreenManager& controller);

  std::weak_ptr<ScreenManager> m_screenManager;
};

}  // namespace screens
