/*
 * Reads a device's name, uid, channel counts and stream settings once in the constructor, then
 * gets and sets volume and mute by asking the device at each call. A failed read or an empty name
 * or uid makes the constructor throw, so a finished object is filled in for the directions it has.
 * The volume calls report failure by status instead. Reading a volume may be redirected to another
 * channel by device name; setting one is not.
 */
#include "recorder/engine/audioDevice.h"

#include "platform/coreaudio/AudioHardware.h"

namespace recorder {

using namespace coreaudio;

namespace {

// Channel 0 addresses the device as a whole, while 1 and up are its single channels.
AudioObjectPropertyAddress address(AudioObjectPropertySelector selector, bool input, uint32_t channel = 0) {
  return {selector, input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

template <class T>
void readOrThrow(AudioDeviceID id, const AudioObjectPropertyAddress& a, T& out) {
  const OSStatus status = AudioObjectGetPropertyData(id, a, out);
  if (status != noErr) throw audioDeviceGetInfoException(status);
}

uint32_t readChannels(AudioDeviceID id, bool input) {
  const AudioObjectPropertyAddress a = address(kAudioDevicePropertyStreamConfiguration, input);
  uint32_t size = 0;
  OSStatus status = AudioObjectGetPropertyDataSize(id, a, size);
  if (status != noErr) throw audioDeviceGetInfoException(status);
  AudioBufferList config;
  readOrThrow(id, a, config);
  uint32_t channels = 0;
  // Channels are summed over the buffers, so buffers of 2 and 1 channels give 3. The second bound
  // keeps the loop inside the fixed array if the reported count is larger.
  for (uint32_t i = 0; i < config.mNumberBuffers && i < AudioBufferList::kMaxBuffers; ++i)
    channels += config.mBuffers[i].mNumberChannels;
  return channels;
}

}  // namespace

audioDevice::audioDevice(uint32_t id) : deviceID(id) {
  readOrThrow(id, address(kAudioObjectPropertyName, true), name);
  // Status 0 says that the read itself succeeded but gave nothing, unlike the failures thrown by
  // readOrThrow.
  if (name.empty()) throw audioDeviceGetInfoException(0);
  readOrThrow(id, address(kAudioDevicePropertyDeviceUID, true), uid);
  if (uid.empty()) throw audioDeviceGetInfoException(0);
  inputChannels = readChannels(id, true);
  // A direction without channels is skipped, since a refused query there would throw and an
  // output-only device could not be built. Its fields keep their initial values.
  if (inputChannels > 0) {
    readOrThrow(id, address(kAudioDevicePropertySafetyOffset, true), inputSafetyOffset);
    readOrThrow(id, address(kAudioDevicePropertyBufferFrameSize, true), inputBufferFrameSize);
    readOrThrow(id, address(kAudioDevicePropertyStreamFormat, true), inputFormat);
  }
  outputChannels = readChannels(id, false);
  if (outputChannels > 0) {
    readOrThrow(id, address(kAudioDevicePropertySafetyOffset, false), outputSafetyOffset);
    readOrThrow(id, address(kAudioDevicePropertyBufferFrameSize, false), outputBufferFrameSize);
    readOrThrow(id, address(kAudioDevicePropertyStreamFormat, false), outputFormat);
  }
}

int32_t audioDevice::setVolume(bool input, float volume, uint32_t channel) {
  if (channel != kAllChannels)
    return AudioObjectSetPropertyData(deviceID, address(kAudioDevicePropertyVolumeScalar, input, channel), volume);
  // Channels without a volume control are skipped; fail only when no channel took the value.
  const uint32_t last = input ? inputChannels : outputChannels;
  OSStatus firstFailure = noErr;
  bool accepted = false;
  // Runs from 0 up to and including the last channel, so a stereo output tries 0, 1 and 2. If 0
  // refuses and 1 accepts, the result is noErr; if all refuse, it is the first error.
  for (uint32_t c = 0; c <= last; ++c) {
    const OSStatus s = AudioObjectSetPropertyData(deviceID, address(kAudioDevicePropertyVolumeScalar, input, c), volume);
    if (s == noErr)
      accepted = true;
    else if (firstFailure == noErr)
      firstFailure = s;
  }
  return accepted ? noErr : firstFailure;
}

int32_t audioDevice::setInputVolume(float volume, uint32_t channel) { return setVolume(true, volume, channel); }
int32_t audioDevice::setOutputVolume(float volume, uint32_t channel) { return setVolume(false, volume, channel); }

// Picks the channel to read a volume from. The first rule whose text occurs in the name wins, with
// case respected, and the asked channel is then ignored: a name containing "Kite-1" reads output
// from channel 2 and input from 0. Without a match the asked channel is used.
uint32_t audioDevice::volumeChannel(bool input, uint32_t asked) const {
  struct rule {
    const char* family;
    uint32_t inputChannel, outputChannel;
  };
  static constexpr rule rules[] = {
      {"kite.2", 0, 1}, {"Kite-1", 0, 2}, {"LUMA", 0, 1}, {"LM-40", 0, 1}, {"KT-71.", 0, 0}};
  for (const rule& r : rules)
    if (name.find(r.family) != std::string::npos) return input ? r.inputChannel : r.outputChannel;
  return asked;
}

int32_t audioDevice::getCurrentInputVolume(float& volume, uint32_t channel) const {
  return AudioObjectGetPropertyData(deviceID, address(kAudioDevicePropertyVolumeScalar, true, volumeChannel(true, channel)),
                                    volume);
}

int32_t audioDevice::getCurrentOutputVolume(float& volume, uint32_t channel) const {
  return AudioObjectGetPropertyData(deviceID,
                                    address(kAudioDevicePropertyVolumeScalar, false, volumeChannel(false, channel)), volume);
}

bool audioDevice::isInputMute() const {
  uint32_t mute = 0;
  // A failed query counts as not muted, so a device without a mute control reports false.
  return AudioObjectGetPropertyData(deviceID, address(kAudioDevicePropertyMute, true), mute) == noErr && mute != 0;
}

bool audioDevice::isOutputMute() const {
  uint32_t mute = 0;
  return AudioObjectGetPropertyData(deviceID, address(kAudioDevicePropertyMute, false), mute) == noErr && mute != 0;
}

int32_t audioDevice::setOutputMute(bool mute) {
  // Channel 0 and each single channel are set, to reach devices that have their mute control in
  // either place.
  for (uint32_t c = 0; c <= outputChannels; ++c)
    AudioObjectSetPropertyData(deviceID, address(kAudioDevicePropertyMute, false, c), uint32_t(mute ? 1 : 0));
  return noErr;
}

}  // namespace recorder
