// One audio device of the device monitor's list.
#pragma once

#include <cstdint>
#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROAudioDevice : public KROObject {
 public:
  KROAudioDevice(uint32_t deviceID, std::string uid, int inputChannels, int outputChannels)
      : m_DeviceID(deviceID), m_UID(std::move(uid)), m_InputChannels(inputChannels), m_OutputChannels(outputChannels) {}
  uint32_t deviceID() const { return m_DeviceID; }
  const std::string& uid() const { return m_UID; }
  int inputChannels() const { return m_InputChannels; }
  int outputChannels() const { return m_OutputChannels; }

 private:
  uint32_t m_DeviceID;
  std::string m_UID;
  int m_InputChannels;
  int m_OutputChannels;
};

}  // namespace kro
