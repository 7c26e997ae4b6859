#include "console/skype/Contacts.h"

namespace kite2 {

Contacts::Contacts(std::optional<std::string> handle) : m_handle(std::move(handle)) {}

void Contacts::setHandle(std::optional<std::string> handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handle = std::move(handle);
}

void Contacts::_setName(std::optional<std::string> name, bool fullName) {
  std::lock_guard<std::mutex> guard(m_lock);
  (fullName ? m_fullName : m_dispName) = std::move(name);
}

void Contacts::setOnlineStatus(int32_t status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_OnlineStatus = status;
}

std::optional<std::string> Contacts::getHandle() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_handle;
}

std::optional<std::string> Contacts::getDispName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dispName;
}

std::optional<std::string> Contacts::getFullName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_fullName;
}

int32_t Contacts::getOnlineStatus() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_OnlineStatus;
}

std::optional<std::string> Contacts::getOnScreenName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_dispName && !m_dispName->empty()) return m_dispName;
  if (m_fullName && !m_fullName->empty()) return m_fullName;
  return m_handle;
}

}  // namespace kite2
