// A snapshot of one audio device: names and formats are read once, at construction; only volume
// and mute are read and written live. Shared by the lists, the units and the caller that found it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

// The two virtual call devices: never listed, found by exact name.
inline constexpr const char* kVirtualMicName = "KAVRO Microphone with tovaCAP";
inline constexpr const char* kVirtualSpeakerName = "KAVRO Speaker with tovaCAP";

class audioDeviceGetInfoException {
 public:
  explicit audioDeviceGetInfoException(int32_t status) : status(status) {}
  int32_t getStatus() const { return status; }

 private:
  int32_t status;
};

class audioDevice {
 public:
  // Every channel of a direction, for the volume setters.
  static constexpr uint32_t kAllChannels = 0xFFFFFFFFu;

  // Reads every field; throws audioDeviceGetInfoException with the first failing status
  // (0 for an empty name or unique id, -152 for missing memory).
  explicit audioDevice(uint32_t deviceID);
  audioDevice(const audioDevice&) = delete;
  audioDevice& operator=(const audioDevice&) = delete;

  // Channel kAllChannels writes the master and every channel and fails only when no channel
  // took the value; any other channel writes that one and returns its status.
  int32_t setInputVolume(float volume, uint32_t channel);
  int32_t setOutputVolume(float volume, uint32_t channel);
  // Reads one channel's volume; the handsets' devices are read on a fixed channel.
  int32_t getCurrentInputVolume(float& volume, uint32_t channel) const;
  int32_t getCurrentOutputVolume(float& volume, uint32_t channel) const;
  // A failed read counts as not muted.
  bool isInputMute() const;
  bool isOutputMute() const;
  // Writes every output channel; channels without a mute control are skipped. Returns 0.
  int32_t setOutputMute(bool mute);

  std::string inputNickName;
  std::string outputNickName;
  uint32_t deviceID = 0;
  std::string name;
  std::string uid;
  uint32_t inputChannels = 0;
  uint32_t inputSafetyOffset = 0;
  uint32_t inputBufferFrameSize = 0;
  coreaudio::AudioStreamBasicDescription inputFormat;
  uint32_t outputChannels = 0;
  uint32_t outputSafetyOffset = 0;
  uint32_t outputBufferFrameSize = 0;
  coreaudio::AudioStreamBasicDescription outputFormat;

 private:
  int32_t setVolume(bool input, float volume, uint32_t channel);
  // The channel a volume getter reads: the handsets' devices have their own.
  uint32_t volumeChannel(bool input, uint32_t asked) const;
};

}  // namespace recorder
