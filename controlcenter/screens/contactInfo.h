// One Skype user as the handset screens show it: a contact, or the signed-in user.
// Shared by reference (std::shared_ptr); used on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "controlcenter/screens/SkypeText.h"

namespace screens {

class contactInfo {
 public:
  // Shown for a user of whom no name is known yet.
  static constexpr std::string_view kRetrievingName = "Retriving...";

  contactInfo() = default;
  contactInfo(const contactInfo&) = delete;
  contactInfo& operator=(const contactInfo&) = delete;

  const Text& handle() const { return m_handle; }
  const Text& dispName() const { return m_dispName; }
  const Text& fullName() const { return m_fullName; }
  int32_t status() const { return m_status; }
  bool callForwardable() const { return m_callForwardable; }
  int32_t buddyStatus() const { return m_buddyStatus; }

  // Text setters store the absent text when given the empty one.
  void setHandle(const Text& handle) { m_handle = nonEmpty(handle); }
  void setDispName(const Text& dispName) { m_dispName = nonEmpty(dispName); }
  void setFullName(const Text& fullName) { m_fullName = nonEmpty(fullName); }
  void setStatus(int32_t status) { m_status = status; }
  void setCallForwardable(bool callForwardable) { m_callForwardable = callForwardable; }
  void setBuddyStatus(int32_t buddyStatus) { m_buddyStatus = buddyStatus; }

  // The name to show: display name, else full name, else handle, else "Retriving...".
  // Never absent or empty.
  std::string canocalName() const;

  // Online status by whole-text equality: ONLINE 5, AWAY 0, NA 3, DND 1, SKYPEME 6,
  // SKYPEOUT 7, INVISIBLE 2; any other text (OFFLINE, UNKNOWN, "") 4.
  static int32_t statusFromString(std::string_view text);

 private:
  Text m_handle;
  Text m_dispName;
  Text m_fullName;
  int32_t m_status = 3;
  bool m_callForwardable = false;
  int32_t m_buddyStatus = 0;
};

// Users by handle.
using ContactMap = std::map<std::string, std::shared_ptr<contactInfo>>;

}  // namespace screens
