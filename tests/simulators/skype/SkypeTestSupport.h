// Helpers of the Skype API and simulator tests.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/skypeapi/SkypeAPIDelegate.h"
#include "tests/support/ProcessSupport.h"

namespace kavro::test {

// Records every delegate call as a line: "attach 1", "available", "unavailable", "notify TEXT".
class RecordingDelegate : public skypeapi::SkypeAPIDelegate {
 public:
  std::string clientApplicationName() override { return "Kavro Test"; }
  void skypeNotificationReceived(const std::string& text) override { note("notify " + text); }
  void skypeAttachResponse(uint32_t code) override { note("attach " + std::to_string(code)); }
  void skypeBecameAvailable() override { note("available"); }
  void skypeBecameUnavailable() override { note("unavailable"); }

  std::vector<std::string> events;
  // Every call must come on the thread that created the delegate (the one that sets it).
  bool calledOnOtherThread = false;

  bool has(const std::string& event) const { return count(event) > 0; }
  size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

 private:
  void note(const std::string& event) {
    if (std::this_thread::get_id() != m_thread) calledOnOtherThread = true;
    events.push_back(event);
  }
  std::thread::id m_thread = std::this_thread::get_id();
};

}  // namespace kavro::test
