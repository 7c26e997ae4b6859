// The signed-in user as "GET USER" shows it: a user like any other, whose names come from a user
// record when the scenario gave one, else from the profile, and whose online status is the user
// status of the client (a logged-out client shows as offline).
#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

std::optional<std::string> SkypeSimulator::signedInUserProperty(const std::string& property) {
  const SkypeUser* record = findUser(m_currentUser);
  if (property == "HANDLE") return m_currentUser;
  if (property == "FULLNAME") return record && !record->fullName.empty() ? record->fullName : m_profile.fullName();
  if (property == "DISPLAYNAME") return record ? record->displayName : std::string();
  if (property == "ONLINESTATUS") return m_userStatus == "LOGGEDOUT" ? std::string("OFFLINE") : m_userStatus;
  if (property == "BUDDYSTATUS") return std::to_string(record ? record->buddyStatus : 0);
  if (property == "IS_CF_ACTIVE") return std::string(record && record->callForwarding ? "TRUE" : "FALSE");
  return std::nullopt;
}

}  // namespace skypesim
