// One Skype contact: its handle (a telephone number beginning with "+" for a SkypeOut contact),
// display and full name as far as known, and online status. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kite2 {

class Contacts {
 public:
  Contacts() = default;
  explicit Contacts(std::optional<std::string> handle);  // initWithHandle

  void setHandle(std::optional<std::string> handle);
  // No name (nullopt) clears the stored one.
  void setDispName(std::optional<std::string> name) { _setName(std::move(name), false); }
  void setFullName(std::optional<std::string> name) { _setName(std::move(name), true); }
  void setOnlineStatus(int32_t status);

  std::optional<std::string> getHandle() const;
  std::optional<std::string> getDispName() const;
  std::optional<std::string> getFullName() const;
  int32_t getOnlineStatus() const;
  // The display name when it is set and not empty, else the full name likewise, else the handle.
  std::optional<std::string> getOnScreenName() const;

 private:
  void _setName(std::optional<std::string> name, bool fullName);

  mutable std::mutex m_lock;
  std::optional<std::string> m_handle;
  std::optional<std::string> m_dispName;
  std::optional<std::string> m_fullName;
  int32_t m_OnlineStatus = 0;  // OFFLINE
};

}  // namespace kite2
