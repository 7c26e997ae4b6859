// One Skype contact group as the handset screens show it: its members as Skype lists them
// (the candidates) and the members the data model has filed into it.
// Shared by reference (std::shared_ptr); used on the main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controlcenter/screens/SkypeText.h"
#include "controlcenter/screens/contactInfo.h"

namespace screens {

class groupInfo {
 public:
  // The type code of a custom group, and of every type text without a known keyword.
  static constexpr int32_t kCustomGroup = 11;

  groupInfo() = default;
  groupInfo(const groupInfo&) = delete;
  groupInfo& operator=(const groupInfo&) = delete;

  const std::optional<std::vector<std::string>>& candidateContacts() const { return m_candidateContacts; }
  const Text& handle() const { return m_handle; }
  const Text& name() const { return m_name; }
  const ContactMap& contacts() const { return m_contacts; }
  int32_t type() const { return m_type; }
  bool visible() const { return m_visible; }

  // These keep what they are given, the absent and the empty text too. The member map has
  // no setter; it changes through addContact and removeContact.
  void setCandidateContacts(const std::optional<std::vector<std::string>>& candidates) {
    m_candidateContacts = candidates;
  }
  void setHandle(const Text& handle) { m_handle = handle; }
  void setName(const Text& name) { m_name = name; }
  void setType(int32_t type) { m_type = type; }
  void setVisible(bool visible) { m_visible = visible; }

  // Files a member under its handle, replacing an older entry.
  void addContact(const std::string& handle, std::shared_ptr<contactInfo> info);
  // Takes the member with this handle out, when there is one.
  void removeContact(const std::string& handle);
  // Whether Skype lists the handle as a member of this group.
  bool isContactBelongsTo(std::string_view handle) const;
  // The handles of the filed members in contact order (see sortFunctions.h).
  std::vector<std::string> sortedContactHandles() const;

  // Group type keywords matched as substrings in order: ALL_USERS 0, ALL_FRIENDS 1,
  // SKYPE_FRIENDS 2, SKYPEOUT_FRIENDS 3, ONLINE_FRIENDS 4, UNKNOWN_OR_PENDINGAUTH_FRIENDS 5,
  // RECENTLY_CONTACTED_USERS 6, USERS_WAITING_MY_AUTHORIZATION 7, USERS_AUTHORIZED_BY_ME 8,
  // USERS_BLOCKED_BY_ME 9, UNGROUPED_FRIENDS 10; anything else (CUSTOM_GROUP, shared groups) 11.
  static int32_t typeFromString(std::string_view text);

 private:
  std::optional<std::vector<std::string>> m_candidateContacts;
  Text m_handle;
  Text m_name;
  ContactMap m_contacts;
  int32_t m_type = 0;
  bool m_visible = false;
};

}  // namespace screens
