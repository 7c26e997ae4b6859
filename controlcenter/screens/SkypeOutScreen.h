// Number entry for a SkypeOut call: up to 14 characters typed on the keypad ("+" from Out), the
// last one taken back with the right soft key, the number dialled with the left soft key or
// Yes. Any screen's dial action opens it with the key just pressed as the first character.
#pragma once

#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class SkypeOutScreen : public Screenable {
 public:
  static constexpr size_t kMaxLength = 14;

  // With the key text as the first character, or empty.
  explicit SkypeOutScreen(const Text& number);

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}
  void onList(const Text&, ScreenManager&) override {}
  void onRecord(const Text&, ScreenManager&) override {}
  void onOut(const Text& key, ScreenManager& controller) override;
  void onDigit(const Text& key, ScreenManager& controller) override;
  void onAsterisk(const Text& key, ScreenManager& controller) override;
  void onSharp(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

  // The characters joined.
  std::string number() const;

 private:
  void append(const Text& key, ScreenManager& controller);
  void dial();

  std::vector<std::string> m_numbers;
};

}  // namespace screens
