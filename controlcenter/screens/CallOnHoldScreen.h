// A call on hold, here or at the far end (statuses ONHOLD, LOCALHOLD and REMOTEHOLD). Keys
// that do not act on the call or the recording go to the screen below, as if this one were
// not there; the call stays on hold.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallOnHoldScreen : public RecorderAwareCallScreen {
 public:
  CallOnHoldScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&)
      : RecorderAwareCallScreen(std::move(call)) {}

  // Ends the call; the recorder is left alone.
  void onNo(const Text& key, ScreenManager& controller) override;
  void onYes(const Text&, ScreenManager&) override {}
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text& key, ScreenManager& controller) override;
  void onOut(const Text& key, ScreenManager& controller) override;
  void onList(const Text& key, ScreenManager& controller) override;
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

 protected:
  // Resumes the call and its conference.
  void leftCallAction() override;
};

}  // namespace screens
