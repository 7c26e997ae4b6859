// One Skype call as the handset screens show it.
//
// Records are shared (std::shared_ptr): the data model's maps and the screens may hold the same
// record. A call record is read and changed from the main thread and from the thread that loads
// the call history, so every field access takes the record's own lock; getters return copies.
// The lock is never held while anything else is called, so it nests inside any of the model's
// map locks without ordering concerns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "controlcenter/screens/SkypeText.h"

namespace screens {

class callInfo {
 public:
  // What the keyword matchers give for a text without any of their keywords: outside every
  // table, so such a call is filed in no list and changes no screen.
  static constexpr int32_t kUnknownCode = -1;

  callInfo() = default;
  callInfo(const callInfo&) = delete;
  callInfo& operator=(const callInfo&) = delete;

  Text callID() const;
  Text timestamp() const;
  Text partnerHandle() const;
  // The display name when it is set, else the handle (absent only when both are).
  Text partnerName() const;
  int32_t status() const;
  int32_t type() const;
  bool seen() const;
  int32_t duration() const;
  Text confID() const;
  int32_t participantsCount() const;

  // Text setters store the absent text when given the empty one.
  void setCallID(const Text& callID);
  void setTimestamp(const Text& timestamp);
  void setPartnerHandle(const Text& partnerHandle);
  void setPartnerName(const Text& partnerName);
  void setStatus(int32_t status);
  void setType(int32_t type);
  void setSeen(bool seen);
  void setDuration(int32_t duration);
  void setConfID(const Text& confID);
  void setParticipantsCount(int32_t participantsCount);

  // Call type keywords: INCOMING_PSTN 0, OUTGOING_PSTN 1, INCOMING_P2P 2, OUTGOING_P2P 3.
  // Incoming calls have the even codes, outgoing calls the odd ones.
  static int32_t typeFromString(std::string_view text);
  // Call status keywords, matched as substrings in table order (see callInfo.cpp); the three
  // hold keywords give 6, and "VM_FAILED" / "VM_CANCELLED" count as FAILED / CANCELLED.
  static int32_t statusFromString(std::string_view text);

 private:
  template <class T>
  T read(const T& field) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return field;
  }
  template <class T, class U>
  void write(T& field, U&& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    field = std::forward<U>(value);
  }

  mutable std::mutex m_lock;
  Text m_callID;
  Text m_timestamp;
  Text m_partnerHandle;
  Text m_partnerName;
  int32_t m_status = 0;
  int32_t m_type = 2;
  bool m_seen = false;
  int32_t m_duration = 0;
  Text m_confID;
  int32_t m_participantsCount = 0;
};

// Calls by call ID, as the data model keeps them.
using CallMap = std::map<std::string, std::shared_ptr<callInfo>>;

}  // namespace screens
