/*
 * Matches audio devices to USB devices by the location written into the audio device's unique id.
 * usbAudioDeviceUID() writes the same token that findUsbAudioDevice() searches for, so both must
 * keep using locationToken(). usbLocationOfSysfsPath() supplies the location from a sysfs folder.
 */
#include "platform/linux/iokit/UsbAudioJoin.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/linux/iokit/SysfsTree.h"

namespace linuxiokit {

namespace {

// The location as a unique id carries it: upper-case hexadecimal without leading zeros, then ":".
std::string locationToken(uint32_t locationID) {
  // At most 8 digits, the colon and the terminator: 10 characters.
  char text[16];
  std::snprintf(text, sizeof text, "%X:", locationID);
  return text;
}

// Whether the unique id holds the location followed by ":" as a whole number.
bool carriesLocation(const std::string& uid, uint32_t locationID) {
  const std::string token = locationToken(locationID);
  // A hexadecimal digit before the match means a longer number: "14100000:" within "114100000:"
  // doesn't count, and the search resumes one character on.
  for (size_t at = uid.find(token); at != std::string::npos; at = uid.find(token, at + 1)) {
    if (at == 0 || !std::isxdigit(static_cast<unsigned char>(uid[at - 1]))) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> findUsbAudioDevice(uint32_t locationID, bool input) {
  if (locationID == 0) return std::nullopt;
  std::vector<coreaudio::AudioObjectID> devices;
  if (coreaudio::AudioObjectGetPropertyData(coreaudio::kAudioObjectSystemObject,
                                            {coreaudio::kAudioHardwarePropertyDevices}, devices) != coreaudio::noErr)
    return std::nullopt;
  for (coreaudio::AudioObjectID device : devices) {
    std::string uid;
    if (coreaudio::AudioObjectGetPropertyData(device, {coreaudio::kAudioDevicePropertyDeviceUID}, uid) != coreaudio::noErr)
      continue;
    // Capture and playback devices can share a location, so the channel count picks the direction;
    // the first match wins.
    if (carriesLocation(uid, locationID) && coreaudio::deviceChannelCount(device, input) > 0) return uid;
  }
  return std::nullopt;
}

std::string usbAudioDeviceUID(uint32_t locationID, const std::string& name) {
  return "USB:" + locationToken(locationID) + name;
}

std::optional<uint32_t> usbLocationOfSysfsPath(const std::filesystem::path& path, const std::filesystem::path& sysfsRoot) {
  const auto usb = SysfsTree(sysfsRoot).usbDeviceAbove(path);
  // A location of 0 can't be matched, so it counts as none.
  if (!usb || usb->locationID == 0) return std::nullopt;
  return usb->locationID;
}

}  // namespace linuxiokit
