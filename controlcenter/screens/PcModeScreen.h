// PC mode: while it is shown, the handset's Yes, Up, Down, No and Skype keys steer the Skype
// window on the computer; a digit, Out or List leaves it for number entry or the contacts.
#pragma once

#include "controlcenter/screens/Screenable.h"

namespace screens {

class PcModeScreen : public Screenable {
 public:
  // The virtual keys sent to the Skype window.
  static constexpr int32_t kVKeyYes = 127;
  static constexpr int32_t kVKeyUp = 126;
  static constexpr int32_t kVKeyDown = 125;

  void onLeftmenu(const Text&, ScreenManager&) override {}
  void onYes(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;
  void onSkype(const Text& key, ScreenManager& controller) override;
  void onOut(const Text& key, ScreenManager& controller) override;
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text& key, ScreenManager& controller) override;
  void onList(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

 private:
  void replaceByNumberEntry(const Text& key, ScreenManager& controller);
};

}  // namespace screens
