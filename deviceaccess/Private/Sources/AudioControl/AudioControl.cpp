#include "deviceaccess/Private/Sources/AudioControl/AudioControl.h"

#include <algorithm>

#include "deviceaccess/Private/Sources/IOAudioEngineManager/IOAudioEngineManager.h"

namespace vardausb {

std::optional<std::string> AudioControl::getAudioGUIDWithLocation(const foundation::Value& locationID, bool isInput) {
  return IOAudioEngineManager::getGUIDForLocationID(locationID, isInput);
}

AudioDeviceID AudioControl::getAudioDeviceIDWithGUID(const std::optional<std::string>& guid, bool isInput) {
  if (!guid) return 0;
  for (AudioDeviceID device : HALRoutines::getAudioDevices(isInput)) {
    std::string uid;
    if (HALRoutines::getDeviceGUID(device, isInput, &uid) != coreaudio::noErr) continue;
    if (uid == *guid) return device;
  }
  return 0;
}

AudioDeviceID AudioControl::getAudioDeviceIDWithLocationID(const foundation::Value& locationID, bool isInput) {
  const auto guid = getAudioGUIDWithLocation(locationID, isInput);
  return guid ? getAudioDeviceIDWithGUID(guid, isInput) : 0;
}

void AudioControl::volumeControl(AudioDeviceID device, bool volumeUp, bool isInput) {
  if (adjustDecibel(device, 0, volumeUp, isInput) == coreaudio::noErr) return;
  uint32_t channels = 0;
  if (HALRoutines::getTotalChannels(device, &channels, isInput) != coreaudio::noErr) return;
  for (uint32_t channel = 1; channel <= channels; ++channel) adjustDecibel(device, channel, volumeUp, isInput);
}

bool AudioControl::setMute(AudioDeviceID device, bool mute, bool isInput) {
  return HALRoutines::setMute(device, 0, mute ? 1 : 0, isInput) == coreaudio::noErr;
}

void AudioControl::muteMasterChannelMixer(AudioDeviceID device, bool isInput) {
  int32_t on = 0;
  if (HALRoutines::getPlayThruControl(device, 0, &on, isInput) != coreaudio::noErr) return;
  HALRoutines::setPlayThruControl(device, 0, 0, isInput);
}

void AudioControl::setMixerDecibelLowest(AudioDeviceID device, bool isInput) {
  float decibel = 0;
  double minimum = 0, maximum = 0;
  if (HALRoutines::getPlayThruDecibel(device, 0, &decibel, &minimum, &maximum, isInput) != coreaudio::noErr) return;
  if (decibel != minimum) HALRoutines::setPlayThruDecibel(device, 0, float(minimum), isInput);
}

OSStatus AudioControl::adjustDecibel(AudioDeviceID device, uint32_t channelID, bool volumeUp, bool isInput) {
  float current = 0;
  double minimum = 0, maximum = 0;
  if (OSStatus rc = HALRoutines::getDecibel(device, channelID, &current, &minimum, &maximum, isInput);
      rc != coreaudio::noErr)
    return rc;
  // Five steps cover the range; a step that would pass an end stops at it.
  const double step = (maximum - minimum) / 5;
  double next = 0;
  if (volumeUp) {
    next = maximum > current + step ? current + step : maximum;
  } else {
    next = minimum > current - step ? minimum : current - step;
  }
  return HALRoutines::setDecibel(device, channelID, float(next), isInput);
}

OSStatus AudioControl::adjustVolume(AudioDeviceID device, uint32_t channelID, bool volumeUp, bool isInput) {
  float volume = 0;
  if (OSStatus rc = HALRoutines::getVolume(device, channelID, &volume, isInput); rc != coreaudio::noErr) return rc;
  volume = volumeUp ? std::min(volume + 0.2f, 1.0f) : std::max(volume - 0.2f, 0.0f);
  return HALRoutines::setVolume(device, channelID, volume, isInput);
}

}  // namespace vardausb
