// A connected call (statuses INPROGRESS and VM_PLAYING_GREETING): who is on the line and for
// how long, or, while the recorder records or is paused, the recording's state. Its digits
// send DTMF tones into the call.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallInProgressScreen : public RecorderAwareCallScreen {
 public:
  // "SET CALL <call ID> DTMF <key>".
  static std::string dtmfCommand(const std::string& callID, const std::string& key);

  CallInProgressScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&)
      : RecorderAwareCallScreen(std::move(call)) {}

  // Ends the call, then asks the recorder to stop whatever it does.
  void onNo(const Text& key, ScreenManager& controller) override;
  void onYes(const Text&, ScreenManager&) override {}
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

 protected:
  // Holds the call and its conference.
  void leftCallAction() override;

 private:
  void sendDTMF(const Text& key) const;
};

}  // namespace screens
