// A list of Skype handles that hands out User objects.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/skype/User.h"

namespace kite2 {

class SkypeMessageQueue;

class UserCollection {
 public:
  explicit UserCollection(std::shared_ptr<SkypeMessageQueue> queue);  // initWithSkypeMessageQueue:

  // "USERS a, b" or "a, b" (an answer after its prefix); the handles in order.
  void setItemList(const std::string& text);
  size_t count() const;
  std::shared_ptr<User> userAtIndex(size_t index) const;
  std::vector<std::shared_ptr<User>> allUsers() const;

 private:
  std::shared_ptr<SkypeMessageQueue> m_skypeMessageQueue;
  mutable std::mutex m_lock;
  std::vector<std::string> m_users;
};

}  // namespace kite2
