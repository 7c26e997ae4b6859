// The recorder's end of the command channel: text commands from the control applications
// ("KRORecorderCommand") and the recorder's replies and announcements ("KRORecorderResponse"),
// one line in the "message" entry of a distributed notification. No sender is identified: any
// process of the user's session may command the recorder, and every observer sees every reply.
//
// Replies are posted inside the callback; commands that act post clicks to the controller, which
// run after the callback returned, in posting order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace recorder {

class recController;

class recCommandChannel {
 public:
  static constexpr const char* kCommandName = "KRORecorderCommand";
  static constexpr const char* kResponseName = "KRORecorderResponse";
  // Where replies go; by default the session's distributed notification center.
  using poster = std::function<void(const std::string& text)>;

  // Becomes the controller's notifier.
  explicit recCommandChannel(recController& controller, poster post = {});
  ~recCommandChannel();
  recCommandChannel(const recCommandChannel&) = delete;
  recCommandChannel& operator=(const recCommandChannel&) = delete;

  // Observes the commands (on this thread's run loop), sends "RECORDER ACTIVATED" and starts the
  // one-second presence check. `observe` false leaves the bus alone (tests feed onNotified).
  void open(bool observe = true);
  // Stops the check and the observation. Idempotent.
  void close();

  void notify(const std::string& text);
  // Sends the replies elsewhere from now on (tests overhear the channel this way).
  void setPoster(poster post) { m_post = std::move(post); }
  // One command; a notification without a text "message" is ignored.
  void onNotified(const foundation::DistributedNotificationCenter::UserInfo* userInfo);
  void onCommand(const std::string& text);
  // The presence check: the control application counts as absent until its next "PONG".
  void onMiddlewareCheck();

 private:
  recController& m_controller;
  poster m_post;
  bool m_observing = false;
  std::shared_ptr<foundation::Timer> m_pingTimer;
};

}  // namespace recorder
