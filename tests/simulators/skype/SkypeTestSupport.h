// Helpers of the Skype API and simulator tests.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/skypeapi/SkypeAPIDelegate.h"
#include "simulators/skype/SkypeSimulator.h"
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

// A simulator on the virtual clock with clients that talk to it directly.
class SkypeSimulatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    sim = std::make_unique<skypesim::SkypeSimulator>();
  }

  // A client recording its notifications.
  skypesim::SkypeSimulator::ClientId addClient(std::vector<std::string>& notes) {
    return sim->addClient([&notes](const std::string& text) { notes.push_back(text); });
  }
  std::string send(skypesim::SkypeSimulator::ClientId client, const std::string& command) {
    std::string answer = "(no reply)";
    sim->receive(client, command, [&answer](const std::string& reply) { answer = reply; });
    return answer;
  }
  skypesim::SkypeSimulator::ClientId attachedClient(std::vector<std::string>& notes) {
    auto client = addClient(notes);
    EXPECT_EQ(send(client, "NAME Test"), "OK");
    EXPECT_EQ(send(client, "PROTOCOL 7"), "PROTOCOL 7");
    notes.clear();
    return client;
  }

  // The notifications collected so far, one per line; emptied.
  static std::string drain(std::vector<std::string>& notes) {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    notes.clear();
    return all;
  }

  std::unique_ptr<skypesim::SkypeSimulator> sim;
};

}  // namespace kavro::test
