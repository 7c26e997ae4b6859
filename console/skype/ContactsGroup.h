// One custom contact group: id, name and member handles as far as known, and the refresh mark.
// Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kite2 {

class ContactsGroup {
 public:
  explicit ContactsGroup(uint32_t groupID) : m_GroupID(groupID) {}  // initwithID

  void setDisplayName(const std::string& name);
  // "a, b, c"; a text of at most one character is an empty member list.
  void setUserList(const std::string& members);
  void setExist(bool exist);

  uint32_t getGroupID() const { return m_GroupID; }
  std::optional<std::string> getGroupDisplayName() const;
  std::optional<std::vector<std::string>> getGroupList() const;
  bool getExist() const;
  // Name and member list known.
  bool isComplete() const;

 private:
  const uint32_t m_GroupID;
  mutable std::mutex m_lock;
  std::optional<std::string> m_DisplayName;
  std::optional<std::vector<std::string>> m_usersList;
  bool m_exist = false;
};

}  // namespace kite2
