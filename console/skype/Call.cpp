#include "console/skype/Call.h"

#include "console/skype/SkypeMessageQueue.h"

namespace kite2 {

Call::Call(uint32_t callID, std::shared_ptr<SkypeMessageQueue> queue)
    : m_callID(callID), m_skypeMessageQueue(std::move(queue)) {}

std::optional<std::string> Call::property(const std::string& name) {
  if (!m_skypeMessageQueue) return std::nullopt;
  return m_skypeMessageQueue->retrieveProperty("CALL", m_callID, name, kTimeout);
}

SkypeDate Call::timeStamp() {
  if (!m_timeStamp) m_timeStamp = unixTimestampToDATE(property("TIMESTAMP"));
  return *m_timeStamp;
}

std::optional<std::string> Call::partnerHandle() {
  if (!m_partnerHandle) m_partnerHandle = property("PARTNER_HANDLE");
  return m_partnerHandle;
}

std::optional<std::string> Call::partnerDisplayName() {
  if (!m_partnerDisplayName) m_partnerDisplayName = property("PARTNER_DISPNAME");
  return m_partnerDisplayName;
}

int32_t Call::type() { return TextToSkypeCallType(property("TYPE")); }

int32_t Call::conferenceID() {
  auto answer = property("CONF_ID");
  return answer ? skypeIntValue(*answer) : 0;
}

int32_t Call::status() { return TextToSkypeCallProgress(property("STATUS")); }

std::optional<std::string> Call::failureReason() { return property("FAILUREREASON"); }
std::optional<std::string> Call::subject() { return property("SUBJECT"); }
std::optional<std::string> Call::PSTN_Number() { return property("PSTN_NUMBER"); }
std::optional<std::string> Call::PSTN_Status() { return property("PSTN_STATUS"); }

int32_t Call::duration() {
  if (m_duration == -1) {
    auto answer = property("DURATION");
    m_duration = answer ? skypeIntValue(*answer) : 0;
  }
  return m_duration;
}

void Call::setStatus(int32_t status) {
  const char* word = status == kCallInProgress ? "INPROGRESS"
                     : status == kCallOnHold   ? "ONHOLD"
                     : status == kCallFinished ? "FINISHED"
                                               : nullptr;
  if (!word || !m_skypeMessageQueue) return;
  m_skypeMessageQueue->setProperty("CALL", m_callID, "STATUS", word, kTimeout);
}

void Call::keyTone(char key) {
  if (m_skypeMessageQueue) m_skypeMessageQueue->sendCommand("SET CALL " + std::to_string(m_callID) + " DTMF " + key);
}

}  // namespace kite2
