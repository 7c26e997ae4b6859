// A Skype client for unit tests of the control center: every command is recorded with the time
// it arrived, answers come from a table the test fills (or a function), and the test can send
// notifications, make the client quit or start, or stop it as SIGSTOP would.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeTransport.h"

namespace kavro::test {

class ScriptedSkype : public skypeapi::SkypeTransport {
 public:
  struct Command {
    std::string text;
    foundation::Clock::time_point at;
  };

  void open(Events events) override { m_events = std::move(events); }
  void close() override {}
  bool isSkypeAvailable() override { return m_available; }

  std::optional<std::string> invoke(const std::string& command) override {
    if (m_stopped) {
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.push_back({command, foundation::Clock::now()});
      }
      // Waited for until the bus gives up.
      foundation::Clock::sleepFor(kBusTimeout);
      return std::nullopt;
    }
    std::optional<std::string> reply;
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_commands.push_back({command, foundation::Clock::now()});
      if (command.rfind("NAME ", 0) == 0) return std::string("OK");
      if (command.rfind("PROTOCOL ", 0) == 0) return command;
      if (auto it = m_replies.find(command); it != m_replies.end()) reply = it->second;
    }
    if (!reply && m_answer) reply = m_answer(command);
    return reply;
  }
  void invokeAsync(const std::string& command, Reply done) override {
    if (!m_stopped) {
      done(invoke(command));
      return;
    }
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_commands.push_back({command, foundation::Clock::now()});
    }
    // Not waited for: the bus says "none" when it gives up.
    foundation::RunLoop::main().addTimer(foundation::Timer::make(
        kBusTimeout, false, [done = std::move(done)](foundation::Timer&) { done(std::nullopt); }));
  }

  // The logged-in user, as Skype reports it to the control center.
  void processSelf(const std::string& handle) { notify("CURRENTUSERHANDLE " + handle); }
  // What to answer: a fixed reply per command, else the function, else nothing.
  void reply(const std::string& command, const std::string& answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_replies[command] = answer;
  }
  void answerWith(std::function<std::optional<std::string>(const std::string&)> answer) {
    m_answer = std::move(answer);
  }
  void notify(const std::string& text) { m_events.notification(text); }
  // The client quits without the bus noticing yet: the next send finds it gone.
  void setAvailableQuietly(bool available) { m_available = available; }
  void setAvailable(bool available) {
    m_available = available;
    if (m_events.availability) m_events.availability(available);
  }
  // The client stops, as under SIGSTOP: it still owns its bus name, but answers nothing.
  void stop() { m_stopped = true; }
  static constexpr foundation::Clock::duration kBusTimeout = std::chrono::seconds(10);

  // The commands after the attach handshake.
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (const auto& c : m_commands) {
      if (c.text.rfind("NAME ", 0) != 0 && c.text.rfind("PROTOCOL ", 0) != 0) out.push_back(c.text);
    }
    return out;
  }
  std::vector<Command> commands() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_commands.clear();
  }

 private:
  mutable std::mutex m_lock;
  Events m_events;
  std::atomic<bool> m_available{true};
  std::atomic<bool> m_stopped{false};
  std::vector<Command> m_commands;
  std::map<std::string, std::string> m_replies;
  std::function<std::optional<std::string>(const std::string&)> m_answer;
};

}  // namespace kavro::test
