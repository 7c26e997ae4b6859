// The device-not-available window of a test: it records what the controller does with it, and
// each modal run plays the test's next step (plug a handset, press OK, close the window).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "setup/common/DeviceNAWindow.h"

namespace kavro::test {

class RecordingDeviceNAWindow : public setup::DeviceNAWindow {
 public:
  explicit RecordingDeviceNAWindow(std::vector<std::string>& events, const char* prefix = "")
      : m_events(events), m_prefix(prefix) {}

  // What the user does during the next modal runs, in order.
  std::deque<std::function<void()>> duringModal;

  void activateIgnoringOtherApps() override { m_events.push_back(m_prefix + std::string("activate")); }
  void runModal() override {
    m_events.push_back(m_prefix + std::string("runModal"));
    if (duringModal.empty()) {
      ADD_FAILURE() << "a modal run nobody ends";
      return;
    }
    auto step = std::move(duringModal.front());
    duringModal.pop_front();
    step();
  }
  void stopModal() override { m_events.push_back(m_prefix + std::string("stopModal")); }
  void close() override { m_events.push_back(m_prefix + std::string("close")); }

 private:
  std::vector<std::string>& m_events;
  const char* m_prefix;
};

}  // namespace kavro::test
