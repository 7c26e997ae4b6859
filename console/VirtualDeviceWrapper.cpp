/*
 * Finds the audio devices by name and direction, keeps their unique ids, and passes routing orders
 * on to the port router. The constructor runs the scan; a caller then hands one of the ids to a
 * set method before starting that route. The routing state lives in the port router, not in this
 * class, so the two query methods ask it afresh.
 */
#include "console/VirtualDeviceWrapper.h"

#include "platform/mtcoreaudio/MTCoreAudioDevice.h"
#include "platform/portrouter/PortRouter.h"

namespace kite2 {

namespace {
constexpr const char* kVirtualSpeaker = "KAVRO Speaker with tovaCAP";
constexpr const char* kVirtualMicrophone = "KAVRO Microphone with tovaCAP";
// Whole names are compared, so the form with the trailing space needs its own test.
bool isHandset(const std::string& name) { return name == "kite.2" || name == "kite.2 "; }
}  // namespace

void VirtualDeviceWrapper::initialize() {
  using namespace mtcoreaudio;
  for (const auto& device : MTCoreAudioDevice::allDevices()) {
    const auto uid = device->deviceUID();
    const auto name = device->deviceName();
    if (!uid || !name) continue;
    // The virtual devices have both sides; neither is ever the "other" device (Skype's sound
    // would loop through the recorder's devices).
    const bool isVirtual = *name == kVirtualSpeaker || *name == kVirtualMicrophone;
    // A device with both sides passes through both blocks and can fill an output id and an input
    // id.
    if (device->channelsForDirection(kMTCoreAudioDevicePlaybackDirection) > 0) {
      // Named devices take the last match of a scan. The "other" device is the first match and is
      // set only while empty, so a later scan does not move it.
      if (*name == kVirtualSpeaker) speaker = *uid;
      else if (isHandset(*name)) kite2OutUID = *uid;
      else if (!isVirtual && otherOutDevice.empty()) otherOutDevice = *uid;
    }
    if (device->channelsForDirection(kMTCoreAudioDeviceRecordDirection) > 0) {
      if (*name == kVirtualMicrophone) microphone = *uid;
      else if (isHandset(*name)) kite2InUID = *uid;
      else if (!isVirtual && otherInDevice.empty()) otherInDevice = *uid;
    }
  }
}

VirtualDeviceWrapper::~VirtualDeviceWrapper() {
  // Only a running route is stopped, so quitting without one makes no stop call.
  if (isMicRouting()) stopMic();
  if (isSpeakerRouting()) stopSpeaker();
}

void VirtualDeviceWrapper::setSpeakerDevice(const std::string& uid) { portrouter::set_virtual_speaker_dest(uid); }
void VirtualDeviceWrapper::setMicDevice(const std::string& uid) { portrouter::set_virtual_mic_src(uid); }
int32_t VirtualDeviceWrapper::startSpeaker() { return portrouter::start_virtual_speaker_routing(); }
int32_t VirtualDeviceWrapper::stopSpeaker() { return portrouter::stop_virtual_speaker_routing(); }
int32_t VirtualDeviceWrapper::startMic() { return portrouter::start_virtual_mic_routing(); }
int32_t VirtualDeviceWrapper::stopMic() { return portrouter::stop_virtual_mic_routing(); }
bool VirtualDeviceWrapper::isSpeakerRouting() const { return portrouter::is_virtual_speaker_routing(); }
bool VirtualDeviceWrapper::isMicRouting() const { return portrouter::is_virtual_mic_routing(); }

}  // namespace kite2
