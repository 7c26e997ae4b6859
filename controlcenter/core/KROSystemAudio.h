// The system's default input and output devices.
#pragma once

#include <cstdint>

#include "controlcenter/core/KROObject.h"
#include "platform/coreaudio/AudioHardware.h"

namespace kro {

class KROSystemAudio : public KROObject {
 public:
  // The device id held by a hardware property ('dIn ', 'dOut'); 0 when it cannot be read.
  static uint32_t defaultDevice(coreaudio::AudioObjectPropertySelector property);
  static uint32_t audioIn();
  static uint32_t audioOut();
  // False when the property cannot be read or set, or the hardware refused the device.
  static bool setDefaultAudio(coreaudio::AudioObjectPropertySelector property, uint32_t deviceID);
  static bool setAudioIn(uint32_t deviceID);
  static bool setAudioOut(uint32_t deviceID);
};

}  // namespace kro
