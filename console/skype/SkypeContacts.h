// The user's contacts as two lists: Skype contacts, and SkypeOut contacts (handles beginning
// with "+"). Filled from the answer to "SEARCH FRIENDS", completed by notifications. Every
// operation is atomic with respect to the others.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/skype/Contacts.h"

namespace kite2 {

class SkypeContacts {
 public:
  enum ListType { kSkypeList = 0, kSkypeOutList = 1, kBothLists = 2 };
  using List = std::vector<std::shared_ptr<Contacts>>;

  // A new contact for every handle of the answer, in the list its first character selects (no
  // duplicate test); the number of contacts in both lists afterwards. An answer of at most one
  // character adds nothing.
  uint16_t initUserHandleListFromString(const std::string& answer);
  // A new contact for every handle not known yet; the number added. Nobody is removed here.
  uint16_t updateUserHandleListFromString(const std::string& answer);

  std::shared_ptr<Contacts> getContact(const std::string& handle) const;
  std::shared_ptr<Contacts> searchUser(const std::string& handle, int type) const;
  bool deleteContact(const std::string& handle);
  // Nothing for no handle or an empty one; the contact's on-screen name; else the handle itself.
  std::optional<std::string> getOnScreenName(const std::optional<std::string>& handle) const;
  // 0 for no handle, an empty one or one that is not a contact.
  int32_t getOnlineStatus(const std::optional<std::string>& handle) const;
  // For a known contact: the name is set when it differs from the stored one (nothing clears it).
  void updateDisplayNameForUser(const std::string& handle, const std::optional<std::string>& name);
  void updateFullNameForUser(const std::string& handle, const std::optional<std::string>& name);
  bool updateOnlineStatusForUser(const std::string& handle, int32_t status);
  bool removeAllObjects();

  List getSkypeUserList() const;
  List getSkypeOutUserList() const;
  // Online contacts (any status but 0) first, each part by on-screen name regardless of case.
  void sortList(int which);

  static bool isSkypeOutHandle(const std::string& handle) { return !handle.empty() && handle[0] == '+'; }

 private:
  List* listFor(const std::string& handle);
  const List* listFor(const std::string& handle) const;
  std::shared_ptr<Contacts> find(const std::string& handle) const;
  size_t add(const std::string& answer, bool skipKnown);
  void updateName(const std::string& handle, const std::optional<std::string>& name, bool fullName);

  mutable std::recursive_mutex m_lock;
  std::optional<List> m_userList;
  std::optional<List> m_skypeOutUserLIst;
};

}  // namespace kite2
