// A call ringing, incoming or outgoing (statuses EARLYMEDIA and RINGING): who calls or is
// called, and the keys that answer, reject or end it.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallRingingScreen : public CallScreen {
 public:
  CallRingingScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&) : CallScreen(std::move(call)) {}

  // Answer: an incoming call only, and only the call itself, not its conference.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  // End (reject): the whole conference.
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  // Launches the recorder for an incoming call when none runs; pushes nothing.
  void onRecord(const Text& key, ScreenManager& controller) override;
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}

  graphics::Image getComposedImage() override;

 private:
  void answer() const;
};

}  // namespace screens
