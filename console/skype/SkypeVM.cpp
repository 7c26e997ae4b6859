#include "console/skype/SkypeVM.h"

namespace kite2 {

void SkypeVM::setHandle(std::optional<std::string> handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handle = std::move(handle);
}

void SkypeVM::setStatus(int32_t status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_VMStatus = status;
}

void SkypeVM::setExist(bool exist) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_exist = exist;
}

int32_t SkypeVM::getStatus() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_VMStatus;
}

std::optional<std::string> SkypeVM::getHandle() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_handle;
}

bool SkypeVM::getExist() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_exist;
}

bool SkypeVM::isComplete() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_VMStatus != -1 && m_handle.has_value();
}

}  // namespace kite2
