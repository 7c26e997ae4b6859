#include "console/skype/UserCollection.h"

#include "console/skype/SkypeConversions.h"

namespace kite2 {

UserCollection::UserCollection(std::shared_ptr<SkypeMessageQueue> queue) : m_skypeMessageQueue(std::move(queue)) {}

void UserCollection::setItemList(const std::string& text) {
  std::string_view rest = text;
  if (rest.starts_with("USERS ")) rest.remove_prefix(6);
  auto handles = skypeListItems(rest);
  std::lock_guard<std::mutex> guard(m_lock);
  m_users = std::move(handles);
}

size_t UserCollection::count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_users.size();
}

std::shared_ptr<User> UserCollection::userAtIndex(size_t index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index >= m_users.size()) return nullptr;
  return std::make_shared<User>(m_users[index], m_skypeMessageQueue);
}

std::vector<std::shared_ptr<User>> UserCollection::allUsers() const {
  std::vector<std::string> handles;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    handles = m_users;
  }
  std::vector<std::shared_ptr<User>> users;
  for (const std::string& handle : handles) users.push_back(std::make_shared<User>(handle, m_skypeMessageQueue));
  return users;
}

}  // namespace kite2
