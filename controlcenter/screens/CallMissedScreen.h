// After an incoming call was missed (status MISSED): how many missed calls the user has not
// seen yet. It stays until a key removes it or every missed call has been seen.
#pragma once

#include <cstdint>

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallMissedScreen : public CallScreen {
 public:
  // Counts the unseen missed calls.
  CallMissedScreen(std::shared_ptr<screens::callInfo> call, ScreenManager& controller);

  // A seen flag changed: counts again; redraws, or leaves once none is unseen.
  void onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call, ScreenManager& controller) override;

  // Left and Yes open the missed-call log; Right and No clear.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onNo(const Text& key, ScreenManager& controller) override;
  void onUp(const Text&, ScreenManager&) override {}
  void onDown(const Text&, ScreenManager&) override {}
  void onSkype(const Text&, ScreenManager&) override {}
  void onOut(const Text&, ScreenManager&) override {}
  void onList(const Text&, ScreenManager&) override {}
  void onDigit(const Text&, ScreenManager&) override {}
  void onAsterisk(const Text&, ScreenManager&) override {}
  void onSharp(const Text&, ScreenManager&) override {}

  graphics::Image getComposedImage() override;

  int32_t unseenMissedCallsCount() const { return m_unseenMissedCallsCount; }

 private:
  static int32_t countUnseenMissedCalls();
  void openMissedCallLog(ScreenManager& controller);

  int32_t m_unseenMissedCallsCount = 0;
};

}  // namespace screens
