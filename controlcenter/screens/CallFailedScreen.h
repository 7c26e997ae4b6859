// For one second after a call failed (status FAILED): who could not be reached. A key pressed
// meanwhile clears every screen that is not live state, this one included, and acts on what
// remains.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallFailedScreen : public CallNoticeScreen {
 public:
  CallFailedScreen(std::shared_ptr<screens::callInfo> call, ScreenManager& controller)
      : CallNoticeScreen(std::move(call), controller) {}

  graphics::Image getComposedImage() override;

 protected:
  void passOn(Handler handler, const Text& key, ScreenManager& controller) override {
    clearAndPassOn(handler, key, controller);
  }
};

}  // namespace screens
