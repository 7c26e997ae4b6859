// A notice that the recorder is starting; only Mute does anything on it.
#pragma once

#include "controlcenter/screens/IgnoringScreen.h"

namespace screens {

class ActivateRecorderScreen : public IgnoringScreen {
 public:
  void onMute(const Text&, ScreenManager& controller) override { muteAction(controller); }
  graphics::Image getComposedImage() override;
};

}  // namespace screens
