// A screen that ignores every key unless it overrides one: the base of the notices and of the
// volume screen, which leave almost every key without effect (the manager still plays the key
// tone and lights the display).
#pragma once

#include "controlcenter/screens/Screenable.h"

namespace screens {

class IgnoringScreen : public Screenable {
 public:
  void onLeftmenu(const Text&, ScreenManager&) override {}
  void onRecord(const Text&, ScreenManager&) override {}
  void onRightmenu(const Text&, ScreenManager&) override {}
  void onYes(const Text&, ScreenManager&) override {}
  void onNo(const Text&, ScreenManager&) override {}
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}
  void onOut(const Text&, ScreenManager&) override {}
  void onList(const Text&, ScreenManager&) override {}
  void onDigit(const Text&, ScreenManager&) override {}
  void onAsterisk(const Text&, ScreenManager&) override {}
  void onSharp(const Text&, ScreenManager&) override {}
  void onVolumeUp(const Text&, ScreenManager&) override {}
  void onVolumeDown(const Text&, ScreenManager&) override {}
  void onMute(const Text&, ScreenManager&) override {}
};

}  // namespace screens
