#include "console/skype/SkypeMessageQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "console/skype/SkypeCommand.h"
#include "console/skype/SkypeMessageSink.h"
#include "platform/foundation/SystemLog.h"

namespace kite2 {

using foundation::Clock;

namespace {

std::string withoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
  return text;
}

// The text that begins the answer to a command, or nothing: "GET CALL 7 STATUS" is answered by
// "CALL 7 STATUS <value>".
std::string answerPrefixOf(const std::string& command) {
  const std::string text = withoutLineBreaks(command);
  if (!text.starts_with("GET ")) return {};
  const size_t last = text.find_last_not_of(' ');  // the older clients' requests end with a blank
  if (last == std::string::npos || last < 4) return {};
  return text.substr(4, last - 3) + " ";
}

}  // namespace

std::shared_ptr<SkypeMessageQueue> SkypeMessageQueue::sharedInstance() {
  std::shared_ptr<SkypeMessageQueue> queue(new SkypeMessageQueue());
  queue->m_skypeCommand = SkypeCommand::sharedInstance(queue);
  return queue;
}

SkypeMessageQueue::~SkypeMessageQueue() {
  if (m_skypeCommand) m_skypeCommand->removeSkypeDelegate(this);
  stopPump();
}

void SkypeMessageQueue::registerMessageSink(std::weak_ptr<SkypeMessageSink> sink) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_skypeManager = std::move(sink);
}

bool SkypeMessageQueue::available() const { return m_skypeCommand && m_skypeCommand->skypeAvailable(); }

void SkypeMessageQueue::connectToSkype() {
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_cancelled = false;
  }
  m_skypeCommand->connect();
}

void SkypeMessageQueue::disconnectToSkype() {
  m_skypeCommand->disconnect();
  cancelBlockingRequests();
}

void SkypeMessageQueue::cancelBlockingRequests() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_cancelled = true;
  m_stateChanged.notifyAll();
  m_turnFree.notifyAll();
  m_answerChanged.notifyAll();
}

void SkypeMessageQueue::startTimerToCheckConnection() { m_skypeCommand->startTimerToCheckConnection(); }

void SkypeMessageQueue::sendCommand(const std::string& text) { queueCommand(text, answerPrefixOf(text)); }

void SkypeMessageQueue::queueCommand(const std::string& text, std::string answerPrefix) {
  if (!available()) return;
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_outgoingQueue.push_back({text, std::move(answerPrefix)});
  resumePumpLocked();
}

void SkypeMessageQueue::awaitAnswerLocked(std::string prefix) {
  if (m_awaitedOrder.size() >= kAwaitedLimit) {
    // A client that leaves requests unanswered: the oldest is looked out for no longer.
    auto oldest = m_awaitedAnswers.find(m_awaitedOrder.front());
    if (oldest != m_awaitedAnswers.end() && --oldest->second == 0) m_awaitedAnswers.erase(oldest);
    m_awaitedOrder.pop_front();
  }
  ++m_awaitedAnswers[prefix];
  m_awaitedOrder.push_back(std::move(prefix));
}

std::optional<std::string> SkypeMessageQueue::takeAwaitedAnswerLocked(const std::string& text) {
  if (m_awaitedAnswers.empty()) return std::nullopt;
  // An answer begins with its request's words ("CALL 7 STATUS "): the text up to one of its first
  // blanks, the longest first.
  constexpr size_t kWords = 4;
  size_t blanks[kWords];
  size_t count = 0;
  for (size_t at = text.find(' '); at != std::string::npos && count < kWords; at = text.find(' ', at + 1))
    blanks[count++] = at;
  while (count-- > 0) {
    auto awaited = m_awaitedAnswers.find(text.substr(0, blanks[count] + 1));
    if (awaited == m_awaitedAnswers.end()) continue;
    std::string prefix = awaited->first;
    if (--awaited->second == 0) m_awaitedAnswers.erase(awaited);
    return prefix;
  }
  return std::nullopt;
}

void SkypeMessageQueue::internalProcessCommand(const std::string& text) {
  if (available()) m_skypeCommand->sendSkypeCommand(text);
}

void SkypeMessageQueue::processResponse(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (auto prefix = takeAwaitedAnswerLocked(text)) {
      // An answer to our request goes ahead of the texts that merely came. Those on the same
      // thing that came before it go with it, in their order: the newest word stays the last.
      const auto same = std::stable_partition(m_incomingQueue.begin(), m_incomingQueue.end(),
                                              [&](const std::string& t) { return t.starts_with(*prefix); });
      std::move(m_incomingQueue.begin(), same, std::back_inserter(m_answerQueue));
      m_incomingQueue.erase(m_incomingQueue.begin(), same);
      if (m_incomingWaiting.insert(text).second) m_answerQueue.push_back(text);
      resumePumpLocked();
      return;
    }
    // A text already waiting is handed on once, where the first one waits.
    if (m_incomingWaiting.contains(text)) return;
    if (m_incomingQueue.size() < kIncomingLimit) {
      m_incomingQueue.push_back(text);
      m_incomingWaiting.insert(text);
      resumePumpLocked();
      return;
    }
    m_droppedSinceBehind = true;
    if (std::exchange(m_droppingIncoming, true)) return;
  }
  foundation::systemLog("Skype: more than %zu notifications wait to be handled; the newer ones are dropped",
                        kIncomingLimit);
}

void SkypeMessageQueue::skypeConnected() {
  std::shared_ptr<SkypeMessageSink> sink;
  {
    std::weak_ptr<SkypeMessageQueue> self = weak_from_this();
    auto pump = foundation::Timer::scheduled(kPumpInterval, true, [self](foundation::Timer&) {
      if (auto queue = self.lock()) queue->processQueue();
    });
    std::lock_guard<std::mutex> guard(m_queueLock);
    // One pump per queue: an attach while the last one still runs replaces it.
    if (m_pumpTimer) m_pumpTimer->invalidate();
    m_pumpTimer = pump;
    sink = m_skypeManager.lock();
  }
  if (sink) sink->skypeConnected();
}

void SkypeMessageQueue::stopPump() {
  std::shared_ptr<foundation::Timer> pump;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    pump = std::move(m_pumpTimer);
  }
  if (pump) pump->invalidate();
}

void SkypeMessageQueue::wakePump() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  resumePumpLocked();
}

void SkypeMessageQueue::resumePumpLocked() {
  if (m_pumpTimer) m_pumpTimer->resume();
}

void SkypeMessageQueue::processQueue() {
  if (!available()) {
    stopPump();
    return;
  }
  std::optional<std::string> incoming, outgoing;
  std::shared_ptr<SkypeMessageSink> sink;
  bool behind = false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    auto& lane = m_answerQueue.empty() ? m_incomingQueue : m_answerQueue;
    if (!lane.empty()) {
      incoming = std::move(lane.front());
      lane.pop_front();
      m_incomingWaiting.erase(*incoming);
      if (m_incomingQueue.empty()) m_droppingIncoming = false;
    }
    if (m_droppedSinceBehind || m_incomingQueue.size() > kBehindLimit) {
      const auto now = Clock::now();
      if (!m_lastBehind || now - *m_lastBehind >= kBehindInterval) {
        behind = true;
        m_lastBehind = now;
        m_droppedSinceBehind = false;
      }
    }
    if (incoming || behind) sink = m_skypeManager.lock();
  }
  if (incoming) {
    bool consumed = false;
    {
      std::lock_guard<std::mutex> guard(m_stateLock);
      if (m_blocking && m_strDesiredResult) {
        if (incoming->starts_with(*m_strDesiredResult)) {
          m_strCommandResult = *incoming;
          m_blocking = false;
          consumed = true;
        } else if (incoming->starts_with("ERROR")) {
          m_blockingError = true;
          m_blocking = false;
          consumed = true;
        }
        if (consumed) m_answerChanged.notifyAll();
      }
    }
    if (!consumed && sink) sink->processResponse(*incoming);
  }
  if (behind && sink) sink->incomingTextsBehind();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_outgoingQueue.empty()) {
      Outgoing next = std::move(m_outgoingQueue.front());
      m_outgoingQueue.pop_front();
      // Looked out for before it leaves: the client may answer at once.
      if (!next.answerPrefix.empty()) awaitAnswerLocked(std::move(next.answerPrefix));
      outgoing = std::move(next.text);
    }
  }
  if (outgoing) internalProcessCommand(*outgoing);

  // Nothing left either way: the pump rests until a text is queued.
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pumpTimer && m_answerQueue.empty() && m_incomingQueue.empty() && m_outgoingQueue.empty()) m_pumpTimer->rest();
}

bool SkypeMessageQueue::idle() const {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_answerQueue.empty() || !m_incomingQueue.empty() || !m_outgoingQueue.empty()) return false;
  }
  std::lock_guard<std::mutex> guard(m_stateLock);
  return !m_commandLock && !m_blocking;
}

bool SkypeMessageQueue::waitForBlockingToComplete(uint32_t seconds) {
  std::unique_lock<std::mutex> lock(m_stateLock);
  const auto start = Clock::now();
  while (m_blocking) {
    m_stateChanged.waitUntil(lock, Clock::now() + kCompletionPoll, [this] { return m_cancelled; });
    if (!m_blocking) break;
    if (m_cancelled || Clock::now() - start >= std::chrono::seconds(seconds)) return false;
  }
  return true;
}

std::optional<std::string> SkypeMessageQueue::executeBlockingCommand(const std::string& command,
                                                                     const std::string& desiredResult,
                                                                     uint32_t timeoutSeconds) {
  if (!available()) return std::nullopt;
  const std::string prefix = withoutLineBreaks(desiredResult);
  std::unique_lock<std::mutex> lock(m_stateLock);
  // One request at a time; the others wait their turn, however long, unless we disconnect. Turns
  // go in the order asked: a worker that asks again at once, as a refresh asked for meanwhile
  // does, waits behind those already waiting.
  const uint64_t turn = m_nextTurn++;
  m_waitingTurns.push_back(turn);
  m_turnFree.wait(lock, [&] { return m_cancelled || (!m_commandLock && m_waitingTurns.front() == turn); });
  std::erase(m_waitingTurns, turn);
  if (m_cancelled) return std::nullopt;
  m_commandLock = true;
  auto release = [this, &lock] {
    m_strDesiredResult.reset();
    m_strCommandResult.reset();
    m_commandLock = false;
    m_turnFree.notifyAll();
    lock.unlock();
  };

  lock.unlock();
  const bool idle = waitForBlockingToComplete(timeoutSeconds);
  lock.lock();
  if (!idle) {
    release();
    return std::nullopt;
  }
  m_blocking = true;
  m_blockingError = false;
  m_strDesiredResult = prefix;
  lock.unlock();
  queueCommand(command, prefix);
  lock.lock();

  // Unless the answer is already here, the request looks for it every 100 ms, at least once, until
  // the time-out; an answer that comes between two looks is taken at the next one. Between looks it
  // sleeps until the answer comes (or the requests are cancelled), and then until the look that
  // takes it.
  const auto start = Clock::now();
  const auto looks = [](Clock::duration d) {  // looks from the start until d has passed
    return std::max<Clock::rep>(1, (d + kBlockingStep - Clock::duration(1)) / kBlockingStep);
  };
  const auto answeredOrCancelled = [this] { return !m_blocking || m_cancelled; };
  if (!answeredOrCancelled()) {
    const auto lastLook = start + looks(std::chrono::seconds(timeoutSeconds)) * kBlockingStep;
    if (m_answerChanged.waitUntil(lock, lastLook, answeredOrCancelled) && !m_cancelled) {
      const auto look = start + looks(Clock::now() - start) * kBlockingStep;
      m_answerChanged.waitUntil(lock, look, [this] { return m_cancelled; });
    }
  }
  std::optional<std::string> result;
  if (m_blocking || m_blockingError || m_cancelled) {
    m_blocking = false;
  } else if (m_strCommandResult) {
    result = m_strCommandResult->substr(std::min(prefix.size(), m_strCommandResult->size()));
  }
  release();
  return result;
}

std::optional<std::string> SkypeMessageQueue::retrieveProperty(const std::string& object, uint32_t objectID,
                                                               const std::string& propertyName, uint32_t timeout) {
  return retrieveProperty(object, std::to_string(objectID), propertyName, timeout);
}

std::optional<std::string> SkypeMessageQueue::retrieveProperty(const std::string& object, const std::string& objectName,
                                                               const std::string& propertyName, uint32_t timeout) {
  if (!available()) return std::nullopt;
  const std::string echo = object + " " + objectName + " " + propertyName + " ";
  return executeBlockingCommand("GET " + echo, echo, timeout);
}

std::optional<std::string> SkypeMessageQueue::setProperty(const std::string& object, uint32_t objectID,
                                                          const std::string& propertyName,
                                                          const std::string& propertyValue, uint32_t timeout) {
  return setProperty(object, std::to_string(objectID), propertyName, propertyValue, timeout);
}

std::optional<std::string> SkypeMessageQueue::setProperty(const std::string& object, const std::string& objectName,
                                                          const std::string& propertyName,
                                                          const std::string& propertyValue, uint32_t timeout) {
  if (!available()) return std::nullopt;
  const std::string echo = object + " " + objectName + " " + propertyName + " ";
  return executeBlockingCommand("SET " + object + " " + objectName + " " + propertyName + " " + propertyValue, echo,
                                timeout);
}

}  // namespace kite2
