// One entry of the call history as the console knows it: id, progress, type, partner,
// conference and the refresh mark. Filled by the parser from property answers. Safe to use from
// several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kite2 {

class SkypeCall {
 public:
  explicit SkypeCall(uint32_t callID) : m_callID(callID) {}  // initwithID

  uint32_t getCallID() const { return m_callID; }
  int32_t getType() const { return read(m_CallType); }
  int32_t getStatus() const { return read(m_CallStatus); }
  std::optional<std::string> getHandle() const { return read(m_Partner_handle); }
  bool getExist() const { return read(m_exist); }
  int32_t getConfID() const { return read(m_ConfID); }
  int32_t getConfParticipantsCount() const { return read(m_ConfParticipantsCount); }

  void setType(int32_t type) { write(m_CallType, type); }
  void setStatus(int32_t status) { write(m_CallStatus, status); }
  void setHandle(std::optional<std::string> handle) { write(m_Partner_handle, std::move(handle)); }
  void setExist(bool exist) { write(m_exist, exist); }
  void setConfID(int32_t confID) { write(m_ConfID, confID); }
  void setConfParticipantsCount(int32_t count) { write(m_ConfParticipantsCount, count); }

  // Type, status and partner known.
  bool isComplete() const;

 private:
  template <class T>
  T read(const T& field) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return field;
  }
  template <class T>
  void write(T& field, T value) {
    std::lock_guard<std::mutex> guard(m_lock);
    field = std::move(value);
  }

  const uint32_t m_callID;
  mutable std::mutex m_lock;
  int32_t m_CallStatus = -1;
  int32_t m_CallType = -1;
  std::optional<std::string> m_Partner_handle;
  int32_t m_ConfID = -1;
  int32_t m_ConfParticipantsCount = -1;
  bool m_exist = false;
};

}  // namespace kite2
