// One Skype call seen from the console: each property is asked of Skype when it is read (a
// blocking GET of up to 8 s, so only on worker threads); the partner, the time stamp and the
// duration are kept once known. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/skype/SkypeConversions.h"

namespace kite2 {

class SkypeMessageQueue;

class Call {
 public:
  static constexpr uint32_t kTimeout = 8;  // seconds

  Call(uint32_t callID, std::shared_ptr<SkypeMessageQueue> queue);  // initWithCallID:skypeMessageQueue:

  uint32_t callID() const { return m_callID; }
  // Without an answer, the time 0 (and that is kept as well).
  SkypeDate timeStamp();
  std::optional<std::string> partnerHandle();
  std::optional<std::string> partnerDisplayName();
  int32_t type();          // -1 without an answer
  int32_t conferenceID();  // 0 without an answer
  int32_t status();        // -1 without an answer
  std::optional<std::string> failureReason();
  std::optional<std::string> subject();
  std::optional<std::string> PSTN_Number();
  std::optional<std::string> PSTN_Status();
  // Asked once; without an answer 0 is kept.
  int32_t duration();
  // 5 answers (INPROGRESS), 6 holds (ONHOLD), 9 ends (FINISHED) the call; other numbers do nothing.
  void setStatus(int32_t status);
  // Queues "SET CALL <id> DTMF <key>".
  void keyTone(char key);

 private:
  std::optional<std::string> property(const std::string& name);

  const uint32_t m_callID;
  std::shared_ptr<SkypeMessageQueue> m_skypeMessageQueue;
  std::optional<std::string> m_partnerHandle;
  std::optional<std::string> m_partnerDisplayName;
  std::optional<SkypeDate> m_timeStamp;
  int32_t m_duration = -1;
};

}  // namespace kite2
