// The Skype protocol object of the active handset, as the application controller uses it: its
// results and its attach come back through two callbacks; the controller asks it to connect, to
// keep trying while the client runs, to disconnect and to forget what it held, and hands texts
// straight to the client when the queue's pump no longer runs (at removal and quit).
#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace kite2 {

class HandsetSkypeLink {
 public:
  // A result code, its status number and its parameter (a string, a number or nothing), on
  // whatever thread the link reports from.
  using ResponseCallback = std::function<void(int responseResult, int status, const foundation::Value& parameter)>;
  // The Skype client accepted the console.
  using ConnectedCallback = std::function<void()>;

  virtual ~HandsetSkypeLink() = default;

  virtual void registerSkypeResponseNotification(ResponseCallback callback) = 0;
  virtual void registerSkypeConnectedNotification(ConnectedCallback callback) = 0;
  virtual void connect() = 0;
  virtual void startTimerToCheckConnection() = 0;
  virtual void disconnect() = 0;
  virtual void ClearAllData() = 0;
  // Hands one command text to the client at once, without the queue.
  virtual void sendSkypeCommand(const std::string& text) = 0;
};

}  // namespace kite2
