#include "console/skype/ContactsGroup.h"

#include "console/skype/SkypeConversions.h"

namespace kite2 {

void ContactsGroup::setDisplayName(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_DisplayName = name;
}

void ContactsGroup::setUserList(const std::string& members) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_usersList = members.size() <= 1 ? std::vector<std::string>{} : skypeListItems(members);
}

void ContactsGroup::setExist(bool exist) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_exist = exist;
}

std::optional<std::string> ContactsGroup::getGroupDisplayName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_DisplayName;
}

std::optional<std::vector<std::string>> ContactsGroup::getGroupList() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_usersList;
}

bool ContactsGroup::getExist() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_exist;
}

bool ContactsGroup::isComplete() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_DisplayName.has_value() && m_usersList.has_value();
}

}  // namespace kite2
