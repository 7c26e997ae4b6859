// The details of the call under a call log's cursor: the partner's name and handle and the
// call's date and time. Up and Down move the log beneath it; Yes and the left soft key call
// the partner back.
#pragma once

#include <memory>

#include "controlcenter/screens/CallListScreen.h"

namespace screens {

class CallDetailScreen : public Screenable {
 public:
  // The local date and time of a call as the details show it ("03/07 14:05").
  static constexpr const char* kDateFormat = "%m/%d %H:%M";

  // Keeps the log alive for as long as the details are shown.
  explicit CallDetailScreen(std::shared_ptr<CallListScreen> prevScreen);

  // Passes the update on to the log, then redraws.
  void onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call, ScreenManager& controller) override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

  const std::shared_ptr<CallListScreen>& prevScreen() const { return m_prevScreen; }

 private:
  std::shared_ptr<CallListScreen> m_prevScreen;
};

}  // namespace screens
