#include "console/skype/SkypeMessageQueue.h"

#include <algorithm>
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

void SkypeMessageQueue::sendCommand(const std::string& text) {
  if (!available()) return;
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_outgoingQueue.push_back(text);
  resumePumpLocked();
}

void SkypeMessageQueue::internalProcessCommand(const std::string& text) {
  if (available()) m_skypeCommand->sendSkypeCommand(text);
}

void SkypeMessageQueue::processResponse(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    // A text already waiting is handed on once, where the first one waits.
    if (m_incomingWaiting.contains(text)) return;
    if (m_incomingQueue.size() < kIncomingLimit) {
      m_incomingQueue.push_back(text);
      m_incomingWaiting.insert(text);
      resumePumpLocked();
      return;
    }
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
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_incomingQueue.empty()) {
      incoming = std::move(m_incomingQueue.front());
      m_incomingQueue.pop_front();
      m_incomingWaiting.erase(*incoming);
      if (m_incomingQueue.empty()) m_droppingIncoming = false;
      sink = m_skypeManager.lock();
    }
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
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_outgoingQueue.empty()) {
      outgoing = std::move(m_outgoingQueue.front());
      m_outgoingQueue.pop_front();
    }
  }
  if (outgoing) internalProcessCommand(*outgoing);

  // Nothing left either way: the pump rests until a text is queued.
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pumpTimer && m_incomingQueue.empty() && m_outgoingQueue.empty()) m_pumpTimer->rest();
}

bool SkypeMessageQueue::idle() const {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_incomingQueue.empty() || !m_outgoingQueue.empty()) return false;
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
  // One request at a time; the others wait their turn, however long, unless we disconnect.
  m_turnFree.wait(lock, [this] { return !m_commandLock || m_cancelled; });
  if (m_cancelled) return std::nullopt;
  m_commandLock = true;
  auto release = [this, &lock] {
    m_strDesiredResult.reset();
    m_strCommandResult.reset();
    m_commandLock = false;
    // The request that has waited longest takes its turn (should a new one come first, it hands
    // the turn on when it ends).
    m_turnFree.notifyOne();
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
  sendCommand(command);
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
