#include "console/skype/SkypeContactsGroup.h"

#include <algorithm>

#include "console/skype/SkypeListEntries.h"

namespace kite2 {

void SkypeContactsGroup::pharseGroupIDandQueryinfo(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList) m_skypeContactGroupList.emplace();
  appendEntries(*m_skypeContactGroupList, answer);
}

void SkypeContactsGroup::pharseGroupIDandQueryinfoforUpdate(const std::string& answer) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList) m_skypeContactGroupList.emplace();
  refreshEntries(*m_skypeContactGroupList, answer, [](const ContactsGroup& g) { return g.getGroupID(); });
}

bool SkypeContactsGroup::addItemIntoGroupList(uint32_t groupID, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList) m_skypeContactGroupList.emplace();
  auto group = std::make_shared<ContactsGroup>(groupID);
  group->setDisplayName(name);
  m_skypeContactGroupList->push_back(group);
  return true;
}

bool SkypeContactsGroup::deleteItemFromGroupList(uint32_t groupID) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const int index = searchGroupItemIndex(groupID);
  if (index < 0) return false;
  m_skypeContactGroupList->erase(m_skypeContactGroupList->begin() + index);
  return true;
}

bool SkypeContactsGroup::setGroupNamebyID(uint32_t groupID, const std::string& name) {
  auto group = searchGroup(groupID);
  if (group) group->setDisplayName(name);
  return group != nullptr;
}

bool SkypeContactsGroup::setUsersListbyID(uint32_t groupID, const std::string& members) {
  auto group = searchGroup(groupID);
  if (group) group->setUserList(members);
  return group != nullptr;
}

std::shared_ptr<ContactsGroup> SkypeContactsGroup::searchGroup(uint32_t groupID) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const int index = searchGroupItemIndex(groupID);
  return index < 0 ? nullptr : (*m_skypeContactGroupList)[index];
}

int SkypeContactsGroup::searchGroupItemIndex(uint32_t groupID) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList) return -1;
  const auto& groups = *m_skypeContactGroupList;
  auto it = std::find_if(groups.begin(), groups.end(), [groupID](const auto& g) { return g->getGroupID() == groupID; });
  return it == groups.end() ? -1 : static_cast<int>(it - groups.begin());
}

std::shared_ptr<ContactsGroup> SkypeContactsGroup::GetGroupbyIdx(size_t index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList || index >= m_skypeContactGroupList->size()) return nullptr;
  return (*m_skypeContactGroupList)[index];
}

bool SkypeContactsGroup::checkAllItemsUpdateOk() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_skypeContactGroupList) return true;
  const auto& groups = *m_skypeContactGroupList;
  return std::all_of(groups.begin(), groups.end(), [](const auto& g) { return g->isComplete(); });
}

uint32_t SkypeContactsGroup::getGroupIDbyIndex(size_t index) const {
  auto group = GetGroupbyIdx(index);
  return group ? group->getGroupID() : 0;
}

std::optional<std::string> SkypeContactsGroup::getGroupNamebyIndex(size_t index) const {
  auto group = GetGroupbyIdx(index);
  return group ? group->getGroupDisplayName() : std::nullopt;
}

size_t SkypeContactsGroup::getGroupListCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_skypeContactGroupList ? m_skypeContactGroupList->size() : 0;
}

bool SkypeContactsGroup::removeAllObjects() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_skypeContactGroupList) m_skypeContactGroupList->clear();
  return true;
}

}  // namespace kite2
