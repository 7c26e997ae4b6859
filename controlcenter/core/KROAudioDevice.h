// One audio device as the hardware reported it when the device list was last built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROAudioDevice : public KROObject {
 public:
  KROAudioDevice() = default;

  uint32_t deviceID() const { return m_DeviceID; }
  void setID(uint32_t deviceID) { m_DeviceID = deviceID; }
  int32_t inputChannel() const { return m_InputChannel; }
  void setInputChannel(int32_t channels) { m_InputChannel = channels; }
  int32_t outputChannel() const { return m_OutputChannel; }
  void setOutputChannel(int32_t channels) { m_OutputChannel = channels; }

  // The empty string when the hardware gave none.
  std::string uid() const { return m_UID.value_or(std::string()); }
  // Also derives the identifier: the unique id up to its last ":"; none without a ":".
  void setUID(const std::string& uid);
  std::string name() const { return m_Name.value_or(std::string()); }
  void setName(const std::string& name) { m_Name = name; }
  // What tells the devices of one handset apart from the others' (nullopt: no ":" in the uid).
  std::optional<std::string> identifier() const { return m_Identifier; }

 private:
  int32_t m_InputChannel = 0;
  int32_t m_OutputChannel = 0;
  uint32_t m_DeviceID = 0;
  std::optional<std::string> m_UID;
  std::optional<std::string> m_Name;
  std::optional<std::string> m_Identifier;
};

}  // namespace kro
