// A call being connected by the Skype client (status ROUTING): who is called and the way to
// give up.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallRoutingScreen : public CallScreen {
 public:
  CallRoutingScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&) : CallScreen(std::move(call)) {}

  void onLeftmenu(const Text&, ScreenManager&) override {}
  void onYes(const Text&, ScreenManager&) override {}
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  void onRecord(const Text&, ScreenManager&) override {}
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}

  graphics::Image getComposedImage() override;
};

}  // namespace screens
