#include "console/RecorderManager.h"

#include <chrono>

#include "platform/scripting/Scripting.h"

namespace kite2 {

using foundation::DistributedNotificationCenter;

RecorderManager::RecorderManager() = default;

RecorderManager::~RecorderManager() {
  stop();
  std::lock_guard lock(m_scriptLock);
  if (m_scriptThread.joinable()) m_scriptThread.join();
}

void RecorderManager::registerRecorderNotification() {
  if (m_registered) return;
  m_registered = true;
  DistributedNotificationCenter::defaultCenter().addObserver(
      this, kResponseNotification,
      [this](const std::string&, const std::string&, const DistributedNotificationCenter::UserInfo& info) {
        responseHandler(info);
      });
}

void RecorderManager::removeRecorderNotification() {
  if (!m_registered) return;
  m_registered = false;
  DistributedNotificationCenter::defaultCenter().removeObserver(this);
}

void RecorderManager::responseHandler(const DistributedNotificationCenter::UserInfo& userInfo) {
  const auto message = userInfo.find(kMessageKey);
  if (message == userInfo.end()) return;
  if (message->second == "PING") postNotificationToRecorder("PONG");
  std::lock_guard lock(m_lock);
  m_recorder_status = message->second;
  ++m_arrivals;
  if (m_requireCheck > 0) m_connected = true;
  m_changed.notifyAll();
}

void RecorderManager::postNotificationToRecorder(const std::string& text) {
  DistributedNotificationCenter::defaultCenter().post(kCommandNotification, {}, {{kMessageKey, text}});
}

bool RecorderManager::connectCheck(const std::function<bool()>& cancelled) {
  if (m_stopped) return false;
  ++m_requireCheck;
  bool answered = false;
  // Each try counts the texts that arrived after its own question, so that checks running at
  // the same time (the status thread's and a waiting key's) never clear each other's answer.
  // A try sleeps its whole 200 ms even when the answer comes at once: the status thread asks
  // again right after, so waking early would ask the recorder as fast as it answers.
  const auto ended = [&] { return m_stopped || (cancelled && cancelled()); };
  for (int attempt = 0; attempt < 5 && !answered && !ended(); ++attempt) {
    std::unique_lock lock(m_lock);
    const uint64_t before = m_arrivals;
    lock.unlock();
    postNotificationToRecorder("GET STATUS");
    lock.lock();
    m_changed.waitFor(lock, std::chrono::milliseconds(200), ended);
    answered = m_arrivals != before;
  }
  --m_requireCheck;
  m_connected = answered;
  return answered && !ended();
}

std::string RecorderManager::getRecStatus() const {
  std::lock_guard lock(m_lock);
  return m_recorder_status;
}

void RecorderManager::processShowTovaCAP() { scripting::run(kShowRecorderScript); }

void RecorderManager::executeTovaCapThread() {
  std::lock_guard lock(m_scriptLock);
  if (m_scriptThread.joinable()) m_scriptThread.join();
  m_scriptThread = foundation::Thread([] { processShowTovaCAP(); }, "kite2 recorder start");
}

void RecorderManager::stop() {
  std::lock_guard lock(m_lock);
  m_stopped = true;
  m_changed.notifyAll();
}

void RecorderManager::wakeChecks() {
  std::lock_guard lock(m_lock);
  m_changed.notifyAll();
}

}  // namespace kite2
