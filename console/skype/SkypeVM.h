// One voicemail: id, partner and status as far as known, and the refresh mark. Safe to use from
// several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kite2 {

class SkypeVM {
 public:
  explicit SkypeVM(uint32_t vmID) : m_vmID(vmID) {}  // initwithID

  void setHandle(std::optional<std::string> handle);
  void setStatus(int32_t status);
  void setExist(bool exist);
  uint32_t getVMID() const { return m_vmID; }
  int32_t getStatus() const;
  std::optional<std::string> getHandle() const;
  bool getExist() const;
  // Status and partner known.
  bool isComplete() const;

 private:
  const uint32_t m_vmID;
  mutable std::mutex m_lock;
  std::optional<std::string> m_handle;
  int32_t m_VMStatus = -1;
  bool m_exist = true;
};

}  // namespace kite2
