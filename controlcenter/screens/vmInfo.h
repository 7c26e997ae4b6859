// One Skype voicemail as the handset screens show it.
// Shared by reference (std::shared_ptr); used on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "controlcenter/screens/SkypeText.h"

namespace screens {

class vmInfo {
 public:
  // What the keyword matchers give for a text without any of their keywords: outside both
  // tables, so such a status changes no screen.
  static constexpr int32_t kUnknownCode = -1;

  vmInfo() = default;
  vmInfo(const vmInfo&) = delete;
  vmInfo& operator=(const vmInfo&) = delete;

  const Text& vmID() const { return m_vmID; }
  const Text& timestamp() const { return m_timestamp; }
  const Text& partnerHandle() const { return m_partnerHandle; }
  // The display name when it is set and not empty, else the handle.
  const Text& partnerName() const { return hasText(m_partnerName) ? m_partnerName : m_partnerHandle; }
  int32_t status() const { return m_status; }
  int32_t type() const { return m_type; }
  int32_t duration() const { return m_duration; }

  // Unlike a call's, a voicemail's text setters keep what they are given, the empty text too.
  void setVmID(const Text& vmID) { m_vmID = vmID; }
  void setTimestamp(const Text& timestamp) { m_timestamp = timestamp; }
  void setPartnerHandle(const Text& partnerHandle) { m_partnerHandle = partnerHandle; }
  void setPartnerName(const Text& partnerName) { m_partnerName = partnerName; }
  void setStatus(int32_t status) { m_status = status; }
  void setType(int32_t type) { m_type = type; }
  void setDuration(int32_t duration) { m_duration = duration; }

  // VMTYPE_INCOMING 0, VMTYPE_OUTGOING 1, VMTYPE_DEFAULT_GREETING 2, VMTYPE_CUSTOM_GREETING 3,
  // VMTYPE_UNKNOWN 4, matched as substrings in this order.
  static int32_t typeFromString(std::string_view text);
  // Voicemail status keywords, matched as substrings in table order (see vmInfo.cpp);
  // "UNPLAYED" is tested before "PLAYED" and keeps its own code.
  static int32_t statusFromString(std::string_view text);

 private:
  Text m_vmID;
  Text m_timestamp;
  Text m_partnerHandle;
  Text m_partnerName;
  int32_t m_status = 13;  // the code of "UNKNOWN"
  int32_t m_type = 0;     // incoming
  int32_t m_duration = 0;
};

// Voicemails by voicemail ID.
using VoicemailMap = std::map<std::string, std::shared_ptr<vmInfo>>;

}  // namespace screens
