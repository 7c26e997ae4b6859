// The console's delegate of the Skype API: attaching and attaching again while the client runs
// (a one-second timer), the client's notifications and attach answers handed to the message
// queue, and "SkypeNotAvailable" posted when the client quits. One per process; its delegate
// calls come on the main thread, where its timer runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPIDelegate.h"

namespace kite2 {

class SkypeMessageQueue;

class SkypeCommand : public skypeapi::SkypeAPIDelegate, public std::enable_shared_from_this<SkypeCommand> {
 public:
  static constexpr const char* kSkypeNotAvailable = "SkypeNotAvailable";
  static constexpr foundation::Clock::duration kReconnectInterval = std::chrono::seconds(1);

  // The process's instance, made (and set as the Skype API's delegate) on first use; a later call
  // points the existing one at the given queue. Call on the main thread.
  static std::shared_ptr<SkypeCommand> sharedInstance(const std::shared_ptr<SkypeMessageQueue>& queue);
  ~SkypeCommand() override;
  SkypeCommand(const SkypeCommand&) = delete;
  SkypeCommand& operator=(const SkypeCommand&) = delete;

  void setSkypeMessageQueuePointer(const std::shared_ptr<SkypeMessageQueue>& queue);
  // The queue is going away: notifications and attach answers are dropped until a queue is set
  // again. Only when it is the queue served now (a second handset's newer queue keeps its link).
  void removeSkypeDelegate(const SkypeMessageQueue* queue);

  // While the client runs and we are not attached: a fresh attach.
  void connect();
  // Detaches while attached; stops the reconnect timer in any case.
  void disconnect();
  bool skypeAvailable() const { return m_skypeAvailable.load(); }
  // Hands the text to the client, attached or not, and returns without waiting for its reply.
  // Line breaks are taken out: one text is one command.
  void sendSkypeCommand(const std::string& text);
  // The one-second timer that attaches until it succeeds; started while the client runs, and
  // also while the link to it could not be started (that counts as a failed attach).
  void startTimerToCheckConnection();

  // SkypeAPIDelegate
  std::string clientApplicationName() override;
  void skypeNotificationReceived(const std::string& text) override;
  void skypeAttachResponse(uint32_t code) override;
  void skypeBecameAvailable() override;
  void skypeBecameUnavailable() override;

 private:
  SkypeCommand() = default;
  std::shared_ptr<SkypeMessageQueue> delegateQueue() const;
  void connectToSkype();  // the timer's tick
  void markDetached();  // not attached (any more); every queue's resting pump takes its next step
  void stopTimer();

  std::atomic<bool> m_skypeAvailable{false};
  mutable std::mutex m_lock;
  std::weak_ptr<SkypeMessageQueue> m_delegate;  // guarded by m_lock
  std::vector<std::weak_ptr<SkypeMessageQueue>> m_queues;  // every queue that uses the link; m_lock
  std::shared_ptr<foundation::Timer> m_TimerTryToConnectSkype;  // guarded by m_lock
};

}  // namespace kite2
