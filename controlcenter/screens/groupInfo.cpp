#include "controlcenter/screens/groupInfo.h"

#include <algorithm>

#include "controlcenter/screens/sortFunctions.h"

namespace screens {

namespace {

constexpr Keyword kGroupTypes[] = {
    {"ALL_USERS", 0},
    {"ALL_FRIENDS", 1},
    {"SKYPE_FRIENDS", 2},
    {"SKYPEOUT_FRIENDS", 3},
    {"ONLINE_FRIENDS", 4},
    {"UNKNOWN_OR_PENDINGAUTH_FRIENDS", 5},
    {"RECENTLY_CONTACTED_USERS", 6},
    {"USERS_WAITING_MY_AUTHORIZATION", 7},
    {"USERS_AUTHORIZED_BY_ME", 8},
    {"USERS_BLOCKED_BY_ME", 9},
    {"UNGROUPED_FRIENDS", 10},
};

}  // namespace

void groupInfo::addContact(const std::string& handle, std::shared_ptr<contactInfo> info) {
  m_contacts[handle] = std::move(info);
}

void groupInfo::removeContact(const std::string& handle) { m_contacts.erase(handle); }

bool groupInfo::isContactBelongsTo(std::string_view handle) const {
  return m_candidateContacts &&
         std::find(m_candidateContacts->begin(), m_candidateContacts->end(), handle) != m_candidateContacts->end();
}

std::vector<std::string> groupInfo::sortedContactHandles() const {
  return screens::sortedContactHandles(m_contacts);
}

int32_t groupInfo::typeFromString(std::string_view text) {
  return codeOfKeywordIn(text, kGroupTypes, kCustomGroup);
}

}  // namespace screens
