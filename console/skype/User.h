// One Skype user seen from the console, named by handle: each property is asked of Skype when it
// is read (a blocking GET of up to 8 s, so only on worker threads); the full and display names
// are kept once known. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/skype/SkypeConversions.h"

namespace kite2 {

class SkypeMessageQueue;

class User {
 public:
  static constexpr uint32_t kTimeout = 8;  // seconds

  User(std::string userName, std::shared_ptr<SkypeMessageQueue> queue);  // initWithUserName:skypeMessageQueue:

  const std::string& userName() const { return m_userName; }
  std::optional<std::string> handle();  // asked every time
  std::optional<std::string> fullName();
  std::optional<std::string> displayName();
  std::optional<std::string> birthday();
  std::optional<std::string> sex();
  std::optional<std::string> country();
  std::optional<std::string> province();
  std::optional<std::string> city();
  std::optional<std::string> phoneHome();
  std::optional<std::string> phoneOffice();
  std::optional<std::string> phoneMobile();
  std::optional<std::string> homePage();
  std::optional<std::string> about();
  bool hasCallerEquipment();  // the answer is "TRUE"
  bool isAuthorized();
  bool isBlocked();
  int32_t buddyStatus();   // 0 without an answer
  int32_t onlineStatus();  // -1 without an answer
  SkypeDate lastOnlineDate();
  // A SkypeOut user: the name is a telephone number beginning with "+".
  bool isSkypeOut() const { return !m_userName.empty() && m_userName[0] == '+'; }

 private:
  std::optional<std::string> property(const std::string& name);
  bool flag(const std::string& name) { return property(name) == "TRUE"; }

  const std::string m_userName;
  std::shared_ptr<SkypeMessageQueue> m_skypeMessageQueue;
  std::optional<std::string> m_displayName;
  std::optional<std::string> m_fullName;
  std::optional<std::string> m_handle;
};

}  // namespace kite2
