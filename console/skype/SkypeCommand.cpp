#include "console/skype/SkypeCommand.h"

#include <algorithm>

#include "console/skype/SkypeMessageQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/skypeapi/SkypeAPI.h"

namespace kite2 {

using skypeapi::SkypeAPI;

namespace {

std::mutex g_instanceLock;
std::weak_ptr<SkypeCommand> psThis;

}  // namespace

std::shared_ptr<SkypeCommand> SkypeCommand::sharedInstance(const std::shared_ptr<SkypeMessageQueue>& queue) {
  std::shared_ptr<SkypeCommand> instance;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    instance = psThis.lock();
    if (!instance) {
      instance.reset(new SkypeCommand());
      instance->m_delegate = queue;
      instance->m_queues.push_back(queue);
      psThis = instance;
      SkypeAPI::setSkypeDelegate(instance.get());
      return instance;
    }
  }
  instance->setSkypeMessageQueuePointer(queue);
  return instance;
}

SkypeCommand::~SkypeCommand() {
  disconnect();
  SkypeAPI::removeSkypeDelegate();
}

void SkypeCommand::setSkypeMessageQueuePointer(const std::shared_ptr<SkypeMessageQueue>& queue) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_delegate = queue;
  std::erase_if(m_queues, [](const auto& q) { return q.expired(); });
  m_queues.push_back(queue);
}

void SkypeCommand::removeSkypeDelegate(const SkypeMessageQueue* queue) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A queue being destroyed can no longer be locked; an expired pointer is that queue's.
  auto current = m_delegate.lock();
  if (!current || current.get() == queue) m_delegate.reset();
}

std::shared_ptr<SkypeMessageQueue> SkypeCommand::delegateQueue() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_delegate.lock();
}

void SkypeCommand::connect() {
  if (!SkypeAPI::isSkypeRunning() || m_skypeAvailable) return;
  SkypeAPI::disconnect();
  SkypeAPI::connect();
}

void SkypeCommand::disconnect() {
  if (SkypeAPI::isSkypeRunning() && m_skypeAvailable) {
    SkypeAPI::disconnect();
    markDetached();
  }
  stopTimer();
}

void SkypeCommand::markDetached() {
  m_skypeAvailable = false;
  // A resting pump takes its next step, where it sees the link gone and stops.
  std::vector<std::shared_ptr<SkypeMessageQueue>> queues;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& q : m_queues) {
      if (auto queue = q.lock()) queues.push_back(std::move(queue));
    }
  }
  for (const auto& queue : queues) queue->wakePump();
}

void SkypeCommand::sendSkypeCommand(const std::string& text) {
  std::string command = text;
  std::erase_if(command, [](char c) { return c == '\n' || c == '\r'; });
  // Every answer is awaited as a notification: nothing waits for the reply, so a client that
  // hangs holds up neither the pump nor the quit.
  SkypeAPI::postSkypeCommand(command);
}

void SkypeCommand::startTimerToCheckConnection() {
  if (!SkypeAPI::isSkypeRunning() && SkypeAPI::isTransportStarted()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_TimerTryToConnectSkype) return;
  std::weak_ptr<SkypeCommand> self = weak_from_this();
  m_TimerTryToConnectSkype = foundation::Timer::scheduled(kReconnectInterval, true, [self](foundation::Timer&) {
    if (auto command = self.lock()) command->connectToSkype();
  });
}

void SkypeCommand::connectToSkype() {
  if (!m_skypeAvailable) connect();
  else stopTimer();
}

void SkypeCommand::stopTimer() {
  std::shared_ptr<foundation::Timer> timer;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    timer = std::move(m_TimerTryToConnectSkype);
  }
  if (timer) timer->invalidate();
}

std::string SkypeCommand::clientApplicationName() {
  const std::string name = foundation::Paths::executablePath().filename().string();
  return name.empty() ? "kite.2" : name;
}

void SkypeCommand::skypeNotificationReceived(const std::string& text) {
  if (auto queue = delegateQueue()) queue->processResponse(text);
}

void SkypeCommand::skypeAttachResponse(uint32_t code) {
  auto queue = delegateQueue();
  if (code != 1 || !queue) return;  // refused: the reconnect timer keeps trying
  m_skypeAvailable = true;
  queue->skypeConnected();
}

void SkypeCommand::skypeBecameAvailable() {
  markDetached();
  connect();
  startTimerToCheckConnection();
}

void SkypeCommand::skypeBecameUnavailable() {
  markDetached();
  stopTimer();
  foundation::NotificationCenter::defaultCenter().post(kSkypeNotAvailable, std::any(shared_from_this()), {}, this);
}

}  // namespace kite2
