// A handset's audio devices from its USB location, and their volume steps and mute. Lookups
// answer none (or device 0) when the registry or the audio system has no answer.
#pragma once

#include <optional>
#include <string>

#include "deviceaccess/Private/Sources/HAL/HALRoutines.h"
#include "platform/foundation/Value.h"

namespace vardausb {

class AudioControl {
 public:
  // The unique id of the handset's audio device of that direction.
  static std::optional<std::string> getAudioGUIDWithLocation(const foundation::Value& locationID, bool isInput);
  // The device with channels in the direction whose unique id is `guid`; 0 when none.
  static AudioDeviceID getAudioDeviceIDWithGUID(const std::optional<std::string>& guid, bool isInput);
  static AudioDeviceID getAudioDeviceIDWithLocationID(const foundation::Value& locationID, bool isInput);

  // One step (a fifth of the decibel range) up or down on the master channel, or, where the
  // device has no master control, on each channel.
  static void volumeControl(AudioDeviceID device, bool volumeUp, bool isInput);
  // Mutes or unmutes the master channel; true when the device took it.
  static bool setMute(AudioDeviceID device, bool mute, bool isInput);
  // Turns play-through off on the master channel, where the device has it.
  static void muteMasterChannelMixer(AudioDeviceID device, bool isInput);
  // Sets the master channel's play-through level to the bottom of its range.
  static void setMixerDecibelLowest(AudioDeviceID device, bool isInput);

  // One decibel step on one channel (the volume step's unit).
  static OSStatus adjustDecibel(AudioDeviceID device, uint32_t channelID, bool volumeUp, bool isInput);
  // 0.2 of the volume scalar up or down on one channel, kept within 0 to 1.
  static OSStatus adjustVolume(AudioDeviceID device, uint32_t channelID, bool volumeUp, bool isInput);
};

}  // namespace vardausb
