// The console's end of the recorder's command channel: one text per distributed notification,
// "KRORecorderCommand" towards the recorder and "KRORecorderResponse" back, the text in the
// entry "message". It keeps the last text the recorder sent, answers every "PING" with "PONG",
// tells whether the recorder runs (it answers "GET STATUS" within 200 ms), and starts the
// recorder by script.
//
// Threads: the observer is added and removed on the main thread, where the replies arrive.
// Presence checks block their caller (never the main thread) and end at once when the manager
// is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/foundation/Condition.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/Thread.h"

namespace kite2 {

class RecorderManager {
 public:
  static constexpr const char* kCommandNotification = "KRORecorderCommand";
  static constexpr const char* kResponseNotification = "KRORecorderResponse";
  static constexpr const char* kMessageKey = "message";
  // The script that starts the recorder, or brings it forward when it runs.
  static constexpr const char* kShowRecorderScript = "activate application \"tovaCAP\"";

  RecorderManager();
  ~RecorderManager();
  RecorderManager(const RecorderManager&) = delete;
  RecorderManager& operator=(const RecorderManager&) = delete;

  // Observes the recorder's replies (main thread); removeRecorderNotification undoes it (main
  // thread, at quit).
  void registerRecorderNotification();
  void removeRecorderNotification();
  // A notification of the recorder (main thread).
  void responseHandler(const foundation::DistributedNotificationCenter::UserInfo& userInfo);
  void postNotificationToRecorder(const std::string& text);

  // Asks "GET STATUS" up to five times, 200 ms each, and answers whether any text of the
  // recorder arrived meanwhile. Blocks for up to about one second; false at once once stopped.
  // `cancelled` (when given) is looked at whenever the checks are woken: true ends this check.
  bool connectCheck(const std::function<bool()>& cancelled = {});
  bool isConnected() const { return m_connected; }
  // The last text received ("PING" too), empty at first.
  std::string getRecStatus() const;

  // Runs the start script on the calling thread; a failure is of no consequence (the presence
  // checks decide).
  static void processShowTovaCAP();
  // Runs the start script on a thread of its own (joined by the next one and at the end).
  void executeTovaCapThread();

  // Ends every running check and makes later ones fail at once (quit); wakeChecks has the
  // running checks look at their `cancelled` again.
  void stop();
  void wakeChecks();
  bool stopped() const { return m_stopped; }

 private:
  mutable std::mutex m_lock;
  foundation::Condition m_changed;
  std::string m_recorder_status;  // guarded by m_lock
  uint64_t m_arrivals = 0;        // texts received; guarded by m_lock
  std::atomic<bool> m_connected{false};
  std::atomic<int> m_requireCheck{0};  // checks running
  std::atomic<bool> m_stopped{false};
  bool m_registered = false;
  std::mutex m_scriptLock;
  foundation::Thread m_scriptThread;  // guarded by m_scriptLock
};

}  // namespace kite2
