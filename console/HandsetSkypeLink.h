// The Skype protocol object of the active handset, as the application controller uses it: its
// results and its attach come back through two callbacks with the refcon given at registration;
// the controller asks it to connect, to keep trying while the client runs, to disconnect and to
// forget what it held, sends the first commands and starts the list refreshes once the client
// accepted us, and hands texts straight to the client when the queue's pump no longer runs (at
// removal and quit). The Skype manager (console/skype/SkypeManager.h) is the one in use.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace kite2 {

class HandsetSkypeLink {
 public:
  // (refcon, result code, status, parameter: nothing, an integer or a text), on whatever thread
  // the link reports from; it must not block.
  using ResponseCallback =
      std::function<void(const std::any& refcon, int32_t result, int32_t status, const foundation::Value& param)>;
  // The Skype client accepted the console (each attach), on the main thread.
  using ConnectedCallback = std::function<void(const std::any& refcon)>;

  virtual ~HandsetSkypeLink() = default;

  virtual void registerSkypeResponseNotification(ResponseCallback callback, std::any refcon) = 0;
  virtual void registerSkypeConnectedNotification(ConnectedCallback callback, std::any refcon) = 0;
  virtual void connect() = 0;
  virtual void startTimerToCheckConnection() = 0;
  virtual void disconnect() = 0;
  virtual void ClearAllData() = 0;
  // Hands one command text to the client at once, without the queue.
  virtual void sendSkypeCommand(const std::string& text) = 0;

  // Queued: they leave at the next pump steps, in this order; dropped while not attached.
  virtual void sendAsyncCommand(const std::string& text) = 0;
  virtual void setAudioInDevice(const std::string& device) = 0;
  virtual void setAudioOutDevice(const std::string& device) = 0;
  // The Skype client's keys, queued the same way.
  void charKeyDown(char key) { sendAsyncCommand(std::string("BTN_RELEASED ") + key); }
  void nextTab() { sendAsyncCommand("BTN_RELEASED SKYPE"); }
  void keyUp() { sendAsyncCommand("BTN_RELEASED UP"); }
  void keyDown() { sendAsyncCommand("BTN_RELEASED DOWN"); }
  void pickUp() { sendAsyncCommand("BTN_RELEASED YES"); }
  void btnReleasedNo() { sendAsyncCommand("BTN_RELEASED NO"); }
  void hangUp() { sendAsyncCommand("HOOK ON"); }

  // The list refreshes: each starts a worker thread of its own and returns at once.
  virtual bool queryCountOfMissCalls() = 0;
  virtual bool UpdateVM() = 0;
  virtual bool updateContacts() = 0;
  virtual bool updateContactGroup() = 0;
  virtual bool UpdateCallsList() = 0;
  // Returns once every worker started has ended. Call after disconnect(), which makes the ones
  // still waiting for an answer give up at once (on the main thread before it, a worker waiting
  // for the pump there would hold the caller for its whole time-out).
  virtual void waitForWorkers() = 0;
  // Blocking requests waiting for an answer, and any made later, fail at once (at quit, before
  // the threads that make them are joined); the link stays attached.
  virtual void cancelBlockingRequests() {}
};

}  // namespace kite2
