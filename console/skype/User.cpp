#include "console/skype/User.h"

#include "console/skype/SkypeMessageQueue.h"

namespace kite2 {

User::User(std::string userName, std::shared_ptr<SkypeMessageQueue> queue)
    : m_userName(std::move(userName)), m_skypeMessageQueue(std::move(queue)) {}

std::optional<std::string> User::property(const std::string& name) {
  if (!m_skypeMessageQueue) return std::nullopt;
  return m_skypeMessageQueue->retrieveProperty("USER", m_userName, name, kTimeout);
}

std::optional<std::string> User::handle() {
  m_handle = property("HANDLE");
  return m_handle;
}

std::optional<std::string> User::fullName() {
  if (!m_fullName) m_fullName = property("FULLNAME");
  return m_fullName;
}

std::optional<std::string> User::displayName() {
  if (!m_displayName) m_displayName = property("DISPLAYNAME");
  return m_displayName;
}

std::optional<std::string> User::birthday() { return property("BIRTHDAY"); }
std::optional<std::string> User::sex() { return property("SEX"); }
std::optional<std::string> User::country() { return property("COUNTRY"); }
std::optional<std::string> User::province() { return property("PROVINCE"); }
std::optional<std::string> User::city() { return property("CITY"); }
std::optional<std::string> User::phoneHome() { return property("PHONE_HOME"); }
std::optional<std::string> User::phoneOffice() { return property("PHONE_OFFICE"); }
std::optional<std::string> User::phoneMobile() { return property("PHONE_MOBILE"); }
std::optional<std::string> User::homePage() { return property("HOMEPAGE"); }
std::optional<std::string> User::about() { return property("ABOUT"); }
bool User::hasCallerEquipment() { return flag("HASCALLEREQUIPMENT"); }
bool User::isAuthorized() { return flag("ISAUTHORIZED"); }
bool User::isBlocked() { return flag("ISBLOCKED"); }

int32_t User::buddyStatus() {
  auto answer = property("BUDDYSTATUS");
  return answer ? skypeIntValue(*answer) : 0;
}

int32_t User::onlineStatus() { return TextToSkypeOnlineStatus(property("ONLINESTATUS")); }

SkypeDate User::lastOnlineDate() { return unixTimestampToDATE(property("LASTONLINETIMESTAMP")); }

}  // namespace kite2
