#include "controlcenter/core/KROAudioDeviceMonitor.h"

namespace kro {

const KROAudioDevice* KROAudioDeviceMonitor::getAudioDeviceByID(uint32_t deviceID) const {
  for (const auto& device : m_Devices) {
    if (device->deviceID() == deviceID) return device.get();
  }
  return nullptr;
}

}  // namespace kro
