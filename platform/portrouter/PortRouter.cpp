#include "platform/portrouter/PortRouter.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/portrouter/Route.h"

namespace portrouter {

using namespace coreaudio;

namespace {

// One side's choice and its running route.
struct Side {
  std::string deviceUID;  // the physical end
  const char* virtualName;
  bool physicalIsSource;  // the microphone route captures the physical device
  Route route;
};

struct Router {
  std::mutex lock;  // configuration only; the routes' I/O never takes it
  Side microphone{{}, kVirtualMicrophoneName, true, {}};
  Side speaker{{}, kVirtualSpeakerName, false, {}};
};

Router& router() {
  static Router instance;
  static const bool hooked = [] {
    // Between tests: no route runs and none is chosen.
    foundation::addResetHook([] {
      std::lock_guard<std::mutex> guard(instance.lock);
      for (Side* side : {&instance.microphone, &instance.speaker}) {
        side->route.stop();
        side->deviceUID.clear();
      }
    });
    return true;
  }();
  (void)hooked;
  return instance;
}

std::optional<AudioDeviceID> findDevice(AudioObjectPropertySelector selector, const std::string& value) {
  std::vector<AudioObjectID> devices;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, devices) != noErr)
    return std::nullopt;
  for (AudioDeviceID device : devices) {
    std::string text;
    if (AudioObjectGetPropertyData(device, {selector, kAudioObjectPropertyScopeGlobal, 0}, text) == noErr &&
        text == value)
      return device;
  }
  return std::nullopt;
}

int32_t start(Side& side) {
  std::lock_guard<std::mutex> guard(router().lock);
  side.route.stop();
  const auto physical = findDevice(kAudioDevicePropertyDeviceUID, side.deviceUID);
  const auto virtualDevice = findDevice(kAudioObjectPropertyName, side.virtualName);
  if (side.deviceUID.empty() || !physical || !virtualDevice) return kAudioHardwareBadDeviceError;
  return side.physicalIsSource ? side.route.start(*physical, *virtualDevice)
                               : side.route.start(*virtualDevice, *physical);
}

int32_t stop(Side& side) {
  std::lock_guard<std::mutex> guard(router().lock);
  return side.route.stop();
}

bool isRouting(Side& side) {
  std::lock_guard<std::mutex> guard(router().lock);
  return side.route.isRunning();
}

void choose(Side& side, const std::string& uid) {
  std::lock_guard<std::mutex> guard(router().lock);
  side.deviceUID = uid;
}

}  // namespace

void set_virtual_mic_src(const std::string& uid) { choose(router().microphone, uid); }
void set_virtual_speaker_dest(const std::string& uid) { choose(router().speaker, uid); }
int32_t start_virtual_mic_routing() { return start(router().microphone); }
int32_t start_virtual_speaker_routing() { return start(router().speaker); }
int32_t stop_virtual_mic_routing() { return stop(router().microphone); }
int32_t stop_virtual_speaker_routing() { return stop(router().speaker); }
bool is_virtual_mic_routing() { return isRouting(router().microphone); }
bool is_virtual_speaker_routing() { return isRouting(router().speaker); }

}  // namespace portrouter
