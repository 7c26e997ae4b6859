// One call log (0 dialled, 1 missed, 2 received): its 15 newest calls, one at a time with its
// position number, the partner's status and name. Showing a call marks it seen in Skype; Yes
// calls the partner back, the left soft key opens the call's details.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class CallListScreen : public Screenable, public std::enable_shared_from_this<CallListScreen> {
 public:
  static constexpr size_t kMaxCalls = 15;
  enum ListType : int32_t { kDialed = 0, kMissed = 1, kReceived = 2 };

  // Loads the log at once, the cursor on its newest call.
  explicit CallListScreen(int32_t listType);

  // The log's calls again from the data model; the cursor stays where it is.
  void switchList();
  void scrollUp();
  void scrollDown();
  int32_t currentListType() const { return m_currentListType; }
  int32_t currentCall() const { return m_currentCallIndex; }
  const std::vector<std::string>& sortedCallIDs() const { return m_sortedCallIDs; }

  // The history changed: reloads, keeping the cursor on the call it showed.
  void onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call, ScreenManager& controller) override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onYes(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

  // The call under the cursor of a browser, when the model still holds it.
  static std::shared_ptr<screens::callInfo> callUnder(const std::vector<std::string>& ids, int32_t cursor);
  // Calls back the partner of the call under the cursor.
  static void callBack(const std::vector<std::string>& ids, int32_t cursor);

 private:
  int32_t m_currentListType;
  std::vector<std::string> m_sortedCallIDs;
  int32_t m_currentCallIndex = 0;
};

}  // namespace screens
