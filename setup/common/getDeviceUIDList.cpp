#include "setup/common/getDeviceUIDList.h"

#include <string>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"

namespace setup {

namespace {

enum class Family { ControlCenter, Console };

struct FamilyName {
  const char* substring;
  Family family;
};

constexpr FamilyName kFamilyNames[] = {
    {"Kite-1 USB Phone", Family::ControlCenter}, {"kite.2", Family::Console},
    {"LUMA", Family::ControlCenter},             {"Tarn", Family::ControlCenter},
    {"KT-71.1", Family::ControlCenter},          {"KT-71.2", Family::ControlCenter},
    {"LM-40", Family::ControlCenter},
};

}  // namespace

void getDeviceUIDList(int32_t* kvhCount, int32_t* kite2Count) {
  using namespace coreaudio;
  *kvhCount = 0;
  *kite2Count = 0;

  const AudioObjectPropertyAddress devicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                  kAudioObjectPropertyElementMaster};
  uint32_t size = 0;
  std::vector<AudioObjectID> devices;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, devicesAddress, size) != noErr ||
      AudioObjectGetPropertyData(kAudioObjectSystemObject, devicesAddress, devices) != noErr)
    return;

  for (AudioObjectID device : devices) {
    std::string uid;
    if (AudioObjectGetPropertyData(device, {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeInput, 0}, uid) !=
        noErr)
      continue;
    const AudioObjectPropertyAddress streams{kAudioDevicePropertyStreamConfiguration,
                                             kAudioObjectPropertyScopeOutput, 0};
    AudioBufferList config;
    if (AudioObjectGetPropertyDataSize(device, streams, size) != noErr ||
        AudioObjectGetPropertyData(device, streams, config) != noErr)
      continue;
    uint32_t channels = 0;
    for (uint32_t i = 0; i < config.mNumberBuffers; ++i) channels += config.mBuffers[i].mNumberChannels;
    if (channels == 0) continue;

    for (const FamilyName& name : kFamilyNames) {
      if (uid.find(name.substring) == std::string::npos) continue;
      ++*(name.family == Family::Console ? kite2Count : kvhCount);
      break;
    }
  }
}

}  // namespace setup
