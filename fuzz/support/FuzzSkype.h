// A Skype client that says what a fuzz input tells it to. The input is a list of lines:
//
//   <value        an answer, kept for the next command: a "GET <property>" is answered
//                 "<property> <value>" (as Skype echoes the property), any other command "value"
//   <=text        an answer given exactly as written
//   (empty)       a pause of a second: what is due meanwhile (a load, a poll) takes the answers
//   anything else a notification, sent once the answers before it are kept, then a pause of 0.1 s
//
// The attach ("NAME ...") is always accepted and "PROTOCOL n" echoed; a command with no answer
// kept gets none (as when Skype does not answer in time).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/skypeapi/SkypeTransport.h"

namespace kavro::fuzz {

class FuzzSkype : public skypeapi::SkypeTransport {
 public:
  void open(Events events) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = std::move(events);
  }
  void close() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events = {};
  }
  bool isSkypeAvailable() override { return true; }

  std::optional<std::string> invoke(const std::string& command) override { return answer(command); }
  void invokeAsync(const std::string& command, Reply done) override { done(invoke(command)); }

  // The answer to one command, taken from the kept answers.
  std::optional<std::string> answer(const std::string& command) {
    if (command.rfind("NAME ", 0) == 0) return std::string("OK");
    if (command.rfind("PROTOCOL ", 0) == 0) return command;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_answers.empty()) return std::nullopt;
    std::string kept = std::move(m_answers.front());
    m_answers.pop_front();
    if (kept.rfind("=", 0) == 0) return kept.substr(1);
    if (command.rfind("GET ", 0) == 0) return command.substr(4) + " " + kept;
    return kept;
  }

  // Plays the input: answers are kept, and each notification goes to `deliver` (by default the
  // transport's notification event); `pause` runs the caller's loop for the seconds given.
  void play(const std::vector<std::string>& lines, const std::function<void(double seconds)>& pause,
            const std::function<void(const std::string&)>& deliver = {}) {
    for (const std::string& line : lines) {
      if (line.rfind("<", 0) == 0) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers.push_back(line.substr(1));
        continue;
      }
      if (line.empty()) {
        pause(1.0);
        continue;
      }
      if (deliver) {
        deliver(line);
      } else {
        Events events;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          events = m_events;
        }
        if (events.notification) events.notification(line);
      }
      pause(0.1);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.clear();
  }

 private:
  std::mutex m_lock;
  Events m_events;
  std::deque<std::string> m_answers;
};

}  // namespace kavro::fuzz
