// The client side of the Skype client's public API.
//
// Attaching: connect() sends "NAME <clientApplicationName>"; the answer "OK" gives the attach
// code 1, any other answer the code 0 and no retry. The answer arrives later through the
// delegate. The protocol version is the program's to ask for: its first command once attached is
// "PROTOCOL n" with the version it speaks; the attach itself asks for none.
//
// Every delegate operation runs on the run loop of the thread that set the delegate (in every
// run loop mode, in the order the client sent them); that thread must run its loop. Notifications
// reach the delegate only while attached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/skypeapi/SkypeAPIDelegate.h"
#include "platform/skypeapi/SkypeTransport.h"

namespace skypeapi {

class SkypeAPI {
 public:
  // Chooses the transport (before the first other call; a later call replaces an open one).
  static void setTransport(std::shared_ptr<SkypeTransport> transport);

  static void setSkypeDelegate(SkypeAPIDelegate* delegate);
  static void removeSkypeDelegate();

  static bool isSkypeAvailable();
  static bool isSkypeRunning();
  // Whether the link to the Skype client could be started (a session bus was found); while it
  // could not, every use of SkypeAPI tries again.
  static bool isTransportStarted();
  // Starts the attach; ignored while one is under way or without a delegate.
  static void connect();
  // Stops delivering notifications until the next attach.
  static void disconnect();
  using Reply = std::function<void(const std::optional<std::string>& reply)>;

  // Sends one command and waits for its reply; nullopt when none came. Any thread, several at once.
  static std::optional<std::string> sendSkypeCommand(const std::string& command);
  // Sends one command and returns at once, so that a client that hangs holds up nobody. `done`
  // gets the reply (nullopt when none came) on the delegate's run loop, in order with the
  // notifications; it is dropped when the delegate changes before then. Any thread.
  static void sendSkypeCommandAsync(const std::string& command, Reply done);
  // The same with the reply dropped: for callers that learn the outcome from the notifications.
  static void postSkypeCommand(const std::string& command) { sendSkypeCommandAsync(command, {}); }
};

}  // namespace skypeapi
