// The console's road to the Skype client: commands go out and notifications come in through two
// first-in first-out queues that a 10 ms timer on the main run loop pumps, one text each way per
// step, while we are attached. A step that leaves both queues empty rests the pump timer: the next
// text queued (or the link going) resumes it on its own 10 ms schedule, so texts leave and arrive
// at the steps they always did, and an idle console does not tick. Worker threads read one answer
// with a blocking request: the command is queued and the first incoming text that begins with the
// expected prefix is the answer (an "ERROR" text ends the wait with none); every other text goes
// to the sink.
//
// Incoming texts that wait in the queue together are handed on once (a repeated notification
// says nothing new); outgoing texts are all sent, repeats included. At most kIncomingLimit
// texts wait: a client that sends faster than the pump hands them on loses the texts beyond,
// and the system log says so once each time it happens.
//
// What the console asked for is not held up by such a client: a text that answers one of our own
// requests (a blocking one, or a GET: "GET CALL 7 STATUS" is answered by "CALL 7 STATUS ...") is
// handed on before the texts that merely came, together with the texts about the same thing that
// came before it, in their order. And while texts are being lost, or those waiting are more than a
// second behind, the sink hears so once a second (incomingTextsBehind), to ask again for what it
// must not miss.
//
// Blocking requests must not run on the main thread: the pump that brings their answer runs
// there. They run one at a time, and all fail at once when the queue is disconnected.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/RunLoop.h"

namespace kite2 {

class SkypeCommand;
class SkypeMessageSink;

class SkypeMessageQueue : public std::enable_shared_from_this<SkypeMessageQueue> {
 public:
  static constexpr foundation::Clock::duration kPumpInterval = std::chrono::milliseconds(10);
  static constexpr foundation::Clock::duration kBlockingStep = std::chrono::milliseconds(100);
  static constexpr foundation::Clock::duration kCompletionPoll = std::chrono::milliseconds(10);
  static constexpr size_t kIncomingLimit = 1000;  // ten seconds of the pump
  static constexpr size_t kBehindLimit = 100;     // one second of the pump
  static constexpr foundation::Clock::duration kBehindInterval = std::chrono::seconds(1);
  static constexpr size_t kAwaitedLimit = 1000;   // requests whose answer we look out for

  // A new queue on every call, tied to the process's SkypeCommand. Call on the main thread.
  static std::shared_ptr<SkypeMessageQueue> sharedInstance();
  ~SkypeMessageQueue();
  SkypeMessageQueue(const SkypeMessageQueue&) = delete;
  SkypeMessageQueue& operator=(const SkypeMessageQueue&) = delete;

  void registerMessageSink(std::weak_ptr<SkypeMessageSink> sink);

  void connectToSkype();
  // Detaches; blocking requests still waiting fail at once, and new ones fail until the next
  // connectToSkype.
  void disconnectToSkype();
  void startTimerToCheckConnection();
  // Blocking requests fail at once until the next connectToSkype; the link stays attached.
  void cancelBlockingRequests();
  // For sending while the pump no longer runs (at quit).
  std::shared_ptr<SkypeCommand> getSkypeCommand() const { return m_skypeCommand; }

  // Queues a command while attached; drops it otherwise. Any thread.
  void sendCommand(const std::string& text);
  // Hands a command to the client now, while attached.
  void internalProcessCommand(const std::string& text);
  // One text from the client. Any thread.
  void processResponse(const std::string& text);
  // Attached: starts the pump on the current run loop and tells the sink.
  void skypeConnected();
  // One step of the pump.
  void processQueue();
  // The pump resting on empty queues takes its next step (the link may have gone). Any thread.
  void wakePump();

  // Sends the command and waits (in 100 ms steps, at least one) up to `timeoutSeconds` for the
  // text that begins with `desiredResult`; returns the rest of that text. Nothing when not
  // attached, on time-out, on an "ERROR" text, or when disconnected meanwhile.
  std::optional<std::string> executeBlockingCommand(const std::string& command, const std::string& desiredResult,
                                                    uint32_t timeoutSeconds);
  // Whether nothing waits to be pumped either way and no blocking request runs.
  bool idle() const;
  // True at once when no blocking request waits; else whether its wait ended within the time.
  bool waitForBlockingToComplete(uint32_t seconds);

  // "GET <object> <id> <property> " answered by "<object> <id> <property> <value>".
  std::optional<std::string> retrieveProperty(const std::string& object, uint32_t objectID,
                                              const std::string& propertyName, uint32_t timeout);
  std::optional<std::string> retrieveProperty(const std::string& object, const std::string& objectName,
                                              const std::string& propertyName, uint32_t timeout);
  // "SET <object> <id> <property> <value>" answered by "<object> <id> <property> ...".
  std::optional<std::string> setProperty(const std::string& object, uint32_t objectID, const std::string& propertyName,
                                         const std::string& propertyValue, uint32_t timeout);
  std::optional<std::string> setProperty(const std::string& object, const std::string& objectName,
                                         const std::string& propertyName, const std::string& propertyValue,
                                         uint32_t timeout);

 private:
  SkypeMessageQueue() = default;
  bool available() const;
  struct Outgoing {
    std::string text;
    std::string answerPrefix;  // empty: no answer looked out for
  };
  void queueCommand(const std::string& text, std::string answerPrefix);
  void stopPump();
  void resumePumpLocked();  // m_queueLock held; a resting pump takes its next step
  // m_queueLock held: an answer we look out for from now on; the prefix of the one the text is,
  // taken off the list, or nothing.
  void awaitAnswerLocked(std::string prefix);
  std::optional<std::string> takeAwaitedAnswerLocked(const std::string& text);

  std::shared_ptr<SkypeCommand> m_skypeCommand;

  mutable std::mutex m_queueLock;  // the queues, the answers looked out for, the sink and the pump timer
  std::deque<std::string> m_answerQueue;    // answers to our requests: handed on first
  std::deque<std::string> m_incomingQueue;  // the other texts
  std::unordered_set<std::string> m_incomingWaiting;  // the texts of both
  bool m_droppingIncoming = false;  // texts were dropped since m_incomingQueue was last empty
  bool m_droppedSinceBehind = false;  // texts were dropped since the sink last heard it is behind
  std::optional<foundation::Clock::time_point> m_lastBehind;  // when the sink last heard it
  std::deque<Outgoing> m_outgoingQueue;
  std::unordered_map<std::string, size_t> m_awaitedAnswers;  // prefix: requests sent, not yet answered
  std::deque<std::string> m_awaitedOrder;  // the prefixes as sent, to forget the oldest beyond the limit
  std::weak_ptr<SkypeMessageSink> m_skypeManager;
  std::shared_ptr<foundation::Timer> m_pumpTimer;

  // What a blocking request and the pump share.
  mutable std::mutex m_stateLock;
  foundation::Condition m_stateChanged;  // signalled when the requests are cancelled
  foundation::Condition m_turnFree;      // signalled when a request ends or the requests are cancelled
  foundation::Condition m_answerChanged;  // signalled when the answer comes or the requests are cancelled
  bool m_commandLock = false;            // a blocking request runs (the others wait for it)
  uint64_t m_nextTurn = 0;
  std::deque<uint64_t> m_waitingTurns;   // the requests waiting for theirs, in the order they asked
  bool m_blocking = false;
  bool m_blockingError = false;
  std::optional<std::string> m_strDesiredResult;
  std::optional<std::string> m_strCommandResult;
  bool m_cancelled = false;  // disconnected: blocking requests fail at once
};

}  // namespace kite2
