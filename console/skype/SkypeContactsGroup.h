// The user's custom contact groups in the order of the first answer to "SEARCH GROUPS CUSTOM",
// new groups at the end. Every operation is atomic with respect to the others.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/skype/ContactsGroup.h"

namespace kite2 {

class SkypeContactsGroup {
 public:
  // Creates the list when there is none; a new group for every id of the answer.
  void pharseGroupIDandQueryinfo(const std::string& answer);
  // Keeps the groups the answer still names, appends the new ones, removes the rest. An answer
  // without ids empties the list.
  void pharseGroupIDandQueryinfoforUpdate(const std::string& answer);
  bool addItemIntoGroupList(uint32_t groupID, const std::string& name);
  bool deleteItemFromGroupList(uint32_t groupID);
  bool setGroupNamebyID(uint32_t groupID, const std::string& name);
  bool setUsersListbyID(uint32_t groupID, const std::string& members);
  std::shared_ptr<ContactsGroup> searchGroup(uint32_t groupID) const;
  int searchGroupItemIndex(uint32_t groupID) const;
  std::shared_ptr<ContactsGroup> GetGroupbyIdx(size_t index) const;
  bool checkAllItemsUpdateOk() const;
  uint32_t getGroupIDbyIndex(size_t index) const;
  std::optional<std::string> getGroupNamebyIndex(size_t index) const;
  size_t getGroupListCount() const;
  bool removeAllObjects();

 private:
  mutable std::recursive_mutex m_lock;
  std::optional<std::vector<std::shared_ptr<ContactsGroup>>> m_skypeContactGroupList;
};

}  // namespace kite2
