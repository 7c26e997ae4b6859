// For one second after a call ended (statuses FINISHED and VM_SENT): the last call's duration.
// A key pressed meanwhile removes the notice and acts on the screen below; the right soft key
// only removes it.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallFinishedScreen : public CallNoticeScreen {
 public:
  CallFinishedScreen(std::shared_ptr<screens::callInfo> call, ScreenManager& controller)
      : CallNoticeScreen(std::move(call), controller) {}

  void onRightmenu(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;

 protected:
  void passOn(Handler handler, const Text& key, ScreenManager& controller) override {
    leaveAndPassOn(handler, key, controller);
  }
};

}  // namespace screens
