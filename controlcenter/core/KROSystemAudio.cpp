#include "controlcenter/core/KROSystemAudio.h"

namespace kro {

using namespace coreaudio;

namespace {
AudioObjectPropertyAddress hardware(AudioObjectPropertySelector property) {
  return {property, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster};
}
}  // namespace

uint32_t KROSystemAudio::defaultDevice(AudioObjectPropertySelector property) {
  uint32_t size = 0;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, hardware(property), size) != noErr) return 0;
  uint32_t device = 0;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, hardware(property), device) != noErr) return 0;
  return device;
}

uint32_t KROSystemAudio::audioIn() { return defaultDevice(kAudioHardwarePropertyDefaultInputDevice); }
uint32_t KROSystemAudio::audioOut() { return defaultDevice(kAudioHardwarePropertyDefaultOutputDevice); }

bool KROSystemAudio::setDefaultAudio(AudioObjectPropertySelector property, uint32_t deviceID) {
  uint32_t size = 0;
  bool settable = false;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, hardware(property), size) != noErr) return false;
  if (AudioObjectIsPropertySettable(kAudioObjectSystemObject, hardware(property), settable) != noErr || !settable)
    return false;
  return AudioObjectSetPropertyData(kAudioObjectSystemObject, hardware(property), deviceID) == noErr;
}

bool KROSystemAudio::setAudioIn(uint32_t deviceID) {
  return setDefaultAudio(kAudioHardwarePropertyDefaultInputDevice, deviceID);
}
bool KROSystemAudio::setAudioOut(uint32_t deviceID) {
  return setDefaultAudio(kAudioHardwarePropertyDefaultOutputDevice, deviceID);
}

}  // namespace kro
