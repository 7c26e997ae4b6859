// The audio device list with the two virtual devices. (The list follows the hardware once the
// audio devices are built; until then it holds what it is given.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDevice.h"
#include "controlcenter/core/KROObject.h"

namespace kro {

class KROAudioDeviceMonitor : public KROObject {
 public:
  const KROAudioDevice* getAudioDeviceByID(uint32_t deviceID) const;
  std::optional<std::string> virtualMicrophoneUid() const { return m_VirtualMicrophoneUid; }
  std::optional<std::string> virtualSpeakerUid() const { return m_VirtualSpeakerUid; }

  // Until the device list follows the hardware: what the monitor knows.
  void addDevice(std::unique_ptr<KROAudioDevice> device) { m_Devices.push_back(std::move(device)); }
  void setVirtualDeviceUids(std::optional<std::string> microphone, std::optional<std::string> speaker) {
    m_VirtualMicrophoneUid = std::move(microphone);
    m_VirtualSpeakerUid = std::move(speaker);
  }

 private:
  std::vector<std::unique_ptr<KROAudioDevice>> m_Devices;
  std::optional<std::string> m_VirtualMicrophoneUid;
  std::optional<std::string> m_VirtualSpeakerUid;
};

}  // namespace kro
