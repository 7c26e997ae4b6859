// The root of the stack while Skype is not attached; it says so and ignores every key.
#pragma once

#include <memory>

#include "controlcenter/screens/IgnoringScreen.h"

namespace screens {

class SkypeDisconnectedScreen : public IgnoringScreen {
 public:
  SkypeDisconnectedScreen() = default;
  // Refers to the manager without keeping it alive.
  explicit SkypeDisconnectedScreen(ScreenManager& controller);
  graphics::Image getComposedImage() override;

 private:
  std::weak_ptr<ScreenManager> m_screenManager;
};

}  // namespace screens
