// Helpers of the console's Skype layer tests: a scripted Skype client behind the Skype API
// (FakeSkype), a recording stand-in of the controller, and a fixture on the virtual clock that
// creates managers on the main thread and takes everything down in order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/SkypeController.h"
#include "console/skype/SkypeCommand.h"
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeMessageQueue.h"
#include "console/skype/SkypeMessageSink.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "platform/skypeapi/SkypeTransport.h"
#include "simulators/skype/InProcessTransport.h"
#include "simulators/skype/SkypeSimulator.h"

namespace kavro::test {

// A Skype client that records what it is sent, answers the attach with "OK" and every other
// command with `answer` (nothing by default), and says what the test tells it to.
class FakeSkype : public skypeapi::SkypeTransport {
 public:
  struct Command {
    std::string text;
    foundation::Clock::time_point at;
  };

  void open(Events events) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = std::move(events);
    ++opens;
  }
  void close() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = {};
  }
  bool isStarted() override { return started; }
  bool isSkypeAvailable() override { return started && running; }
  // A caller that waits for the reply; the console never does (a client that hangs would hold
  // it up), so the tests count these.
  std::optional<std::string> invoke(const std::string& command) override {
    ++waitedFor;
    return take(command);
  }
  void invokeAsync(const std::string& command, Reply done) override {
    if (holdAttach && command.starts_with("NAME ")) {
      take(command);
      std::lock_guard<std::mutex> guard(m_lock);
      m_heldAttach = std::move(done);
      return;
    }
    done(take(command));
  }
  // The answer "OK" to the attach held back (holdAttach) reaches the console now.
  void answerHeldAttach() {
    Reply done;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      done = std::move(m_heldAttach);
    }
    if (done) done(std::string("OK"));
  }

  std::optional<std::string> take(const std::string& command) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_commands.push_back({command, foundation::Clock::now()});
    }
    if (!isSkypeAvailable()) return std::nullopt;
    if (command.starts_with("NAME ")) {
      if (refuseAttaches > 0) {
        --refuseAttaches;
        return std::string("ERROR 68 Access denied");
      }
      return std::string("OK");
    }
    return answer ? answer(command) : std::string();
  }

  // A notification from the client, as it would arrive (attached clients only).
  void notify(const std::string& text) {
    Events events = eventsCopy();
    if (events.notification) events.notification(text);
  }
  // The client quits or starts.
  void setRunning(bool isRunning) {
    running = isRunning;
    Events events = eventsCopy();
    if (events.availability) events.availability(isRunning);
  }
  std::vector<Command> commandLog() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> texts;
    for (const Command& c : commandLog()) texts.push_back(c.text);
    return texts;
  }
  // The commands other than the attach.
  std::vector<std::string> sent() const {
    auto texts = commands();
    std::erase_if(texts, [](const std::string& t) { return t.starts_with("NAME "); });
    return texts;
  }
  void clearCommands() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands.clear();
  }

  std::function<std::optional<std::string>(const std::string&)> answer;
  std::atomic<bool> running{true};
  std::atomic<bool> started{true};
  std::atomic<int> opens{0};
  std::atomic<int> refuseAttaches{0};
  std::atomic<int> waitedFor{0};
  // The attach's answer waits until answerHeldAttach().
  std::atomic<bool> holdAttach{false};

 private:
  Events eventsCopy() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  mutable std::mutex m_lock;
  Events m_events;
  Reply m_heldAttach;
  std::vector<Command> m_commands;
};

// A sink that keeps the texts handed to it.
class RecordingSink : public kite2::SkypeMessageSink {
 public:
  static std::shared_ptr<RecordingSink> make(const std::shared_ptr<kite2::SkypeMessageQueue>& queue) {
    std::shared_ptr<RecordingSink> sink(new RecordingSink());
    sink->initWithSkypeMessageQueue(queue);
    return sink;
  }
  void processResponse(const std::string& text) override { texts.push_back(text); }
  void skypeConnected() override { ++attaches; }
  void incomingTextsBehind() override { ++behind; }
  std::vector<std::string> texts;  // main thread
  int attaches = 0;
  int behind = 0;

 private:
  RecordingSink() = default;
};

// The controller as far as these tests need it: records every result as "code status param"
// (param "-" for none), and on attach sends what the controller sends first, when asked to.
class RecordingController {
 public:
  void attachTo(const std::shared_ptr<kite2::SkypeManager>& manager, bool sendFirstCommands = false) {
    std::weak_ptr<kite2::SkypeManager> weak = manager;
    manager->registerSkypeResponseNotification(
        [this](const std::any& refcon, int32_t code, int32_t status, const foundation::Value& param) {
          std::string text = std::to_string(code) + " " + std::to_string(status) + " ";
          if (param.isString()) text += "\"" + param.stringValue() + "\"";
          else if (param.isInteger()) text += std::to_string(param.integerValue());
          else text += "-";
          std::lock_guard<std::mutex> guard(m_lock);
          m_results.push_back(text);
          refconSeen = std::any_cast<int>(&refcon) ? std::any_cast<int>(refcon) : -1;
        },
        std::any(7));
    manager->registerSkypeConnectedNotification(
        [this, weak, sendFirstCommands](const std::any&) {
          ++attaches;
          auto manager = weak.lock();
          if (!manager || !sendFirstCommands) return;
          kite2::SkypeController::sendFirstSkypeCommands(*manager, "KAVRO Microphone with tovaCAP",
                                                         "KAVRO Speaker with tovaCAP");
        },
        std::any(7));
  }
  std::vector<std::string> results() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_results;
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_results, {});
  }
  bool has(const std::string& result) const {
    auto all = results();
    return std::find(all.begin(), all.end(), result) != all.end();
  }

  std::atomic<int> attaches{0};
  std::atomic<int> refconSeen{0};

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_results;
};

// The virtual clock, a transport chosen by the test, and an orderly end: managers released (their
// workers end at once once disconnected), the process's Skype link gone, the models dropped.
class SkypeLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { foundation::Clock::useVirtual(); }

  void TearDown() override {
    // Disconnected, the managers' workers end at once; then nobody but us holds a manager.
    for (auto& m : managers) m->disconnect();
    runUntil([&] {
      return std::all_of(managers.begin(), managers.end(), [](const auto& m) { return m.use_count() == 1; });
    });
    if (!managers.empty()) managers.front()->ClearAllData();  // drops the process-wide models
    kite2::SkypeManager::freeDefaultContacts();
    managers.clear();
    for (auto& q : queues) q->disconnectToSkype();
    sinks.clear();
    queues.clear();
    std::weak_ptr<kite2::SkypeCommand> command = commandLink;
    commandLink.reset();
    runUntil([&] { return command.expired(); });
    EXPECT_TRUE(command.expired()) << "the Skype link outlived its managers";
    skypeapi::SkypeAPI::setTransport(nullptr);
  }

  void useTransport(std::shared_ptr<skypeapi::SkypeTransport> transport) {
    skypeapi::SkypeAPI::setTransport(std::move(transport));
  }
  std::shared_ptr<kite2::SkypeManager> makeManager() {
    auto manager = kite2::SkypeManager::createInstance();
    managers.push_back(manager);
    commandLink = manager->getSkypeMessageQueue()->getSkypeCommand();
    return manager;
  }
  // A queue with a recording sink of its own.
  std::shared_ptr<RecordingSink> makeSink() {
    auto queue = kite2::SkypeMessageQueue::sharedInstance();
    queues.push_back(queue);
    commandLink = queue->getSkypeCommand();
    sinks.push_back(RecordingSink::make(queue));
    return sinks.back();
  }
  // Connects and waits for the attach.
  void attach(const std::shared_ptr<kite2::SkypeManager>& manager) { attach(manager->getSkypeMessageQueue()); }
  void attach(const std::shared_ptr<kite2::SkypeMessageQueue>& queue) {
    queue->connectToSkype();
    queue->startTimerToCheckConnection();
    ASSERT_TRUE(runUntil([&] { return queue->getSkypeCommand()->skypeAvailable(); }));
  }
  static bool runUntil(const std::function<bool()>& pred, double seconds = 60) { return runUntilStatic(pred, seconds); }

 public:
  static bool runUntilStatic(const std::function<bool()>& pred, double seconds = 60) {
    return foundation::RunLoop::current().runUntil(pred, foundation::seconds(seconds));
  }

 protected:
  static void runFor(double seconds) { runUntil([] { return false; }, seconds); }

  std::vector<std::shared_ptr<kite2::SkypeManager>> managers;
  std::vector<std::shared_ptr<kite2::SkypeMessageQueue>> queues;
  std::vector<std::shared_ptr<RecordingSink>> sinks;
  std::shared_ptr<kite2::SkypeCommand> commandLink;
};

}  // namespace kavro::test
