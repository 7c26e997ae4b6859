// The root of the stack while Skype is attached: the handset's home screen. It redraws every
// 30 s while it is on top, so that the time it shows stays current.
#pragma once

#include <memory>

#include "controlcenter/screens/Screenable.h"
#include "platform/foundation/RunLoop.h"

namespace screens {

class IdleScreen : public Screenable {
 public:
  static constexpr double kRefreshSeconds = 30.0;

  // Refers to the manager without keeping it alive; starts the refresh timer on the current
  // run loop.
  explicit IdleScreen(ScreenManager& controller);
  ~IdleScreen() override;

  void updateTime();
  void onContactInfoUpdated(const std::shared_ptr<contactInfo>& contact, ScreenManager& controller) override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;
  void onList(const Text& key, ScreenManager& controller) override;
  void onSkype(const Text& key, ScreenManager& controller) override;

  // The ringer and the voicemail mark at the top left, the time at the top right, the user's
  // name and the soft-key hints.
  graphics::Image getComposedImage() override;

 private:
  void openContactList(ScreenManager& controller);

  std::weak_ptr<ScreenManager> m_screenManager;
  std::shared_ptr<foundation::Timer> m_timer;
};

}  // namespace screens
