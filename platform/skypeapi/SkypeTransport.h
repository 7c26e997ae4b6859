// How SkypeAPI reaches the Skype client. One transport is chosen at program start
// (SkypeAPI::setTransport); without a choice the session-bus transport is used.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace skypeapi {

class SkypeTransport {
 public:
  struct Events {
    // An unprompted text from the client.
    std::function<void(const std::string& text)> notification;
    // The client started (true) or quit (false); only changes, not the state found by open().
    std::function<void(bool available)> availability;
  };
  using Reply = std::function<void(std::optional<std::string> reply)>;

  virtual ~SkypeTransport() = default;

  // Starts listening; once it returns, isSkypeAvailable() reflects the client's state.
  // The events of one transport, and the replies of invokeAsync, come one at a time and in the
  // order the client sent them, possibly on a thread of the transport's own.
  virtual void open(Events events) = 0;
  virtual void close() = 0;

  // Whether open() could start listening (a bus transport without a session bus could not).
  // SkypeAPI opens a transport that did not start again on its next use.
  virtual bool isStarted() { return true; }

  virtual bool isSkypeAvailable() = 0;
  virtual bool isSkypeRunning() { return isSkypeAvailable(); }

  // One command and its reply; nullopt when no reply came (client gone, time-out). Any thread,
  // several at once; each caller gets its own reply.
  virtual std::optional<std::string> invoke(const std::string& command) = 0;
  // The same without waiting: `done` runs later, in order with the events.
  virtual void invokeAsync(const std::string& command, Reply done) = 0;
};

}  // namespace skypeapi
