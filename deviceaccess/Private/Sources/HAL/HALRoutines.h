// The library's thin layer over the audio hardware: each routine reads, writes or watches one
// property of the system, of a device, of one of a device's channels or of its streams, and
// returns the audio system's status (0 on success, else the status of the first call that
// failed). Results come back through the out-parameters, which are left alone on failure unless
// a routine says otherwise.
//
// Conventions: a device is its audio device id; channel 0 is the master channel; isInput is the
// section, 0 for output and 1 for input. Properties of variable size are first asked for their
// size; a failing size query is returned and nothing else happens. No state, no lock, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"

namespace vardausb {

using coreaudio::AudioDeviceID;
using coreaudio::AudioObjectPropertyListenerProc;
using coreaudio::AudioObjectPropertySelector;
using coreaudio::OSStatus;

class HALRoutines {
 public:
  // --- the system ---
  static OSStatus getDefaultOutputDevice(AudioDeviceID* device);
  // The setters write only where the property may be written; a default the system will not
  // take (not writable, or a device without that direction) is reported, never answered 0.
  static OSStatus setDefaultOutputDevice(AudioDeviceID device);
  static OSStatus getDefaultInputDevice(AudioDeviceID* device);
  static OSStatus setDefaultInputDevice(AudioDeviceID device);
  static OSStatus getDefaultSystemOutputDevice(AudioDeviceID* device);
  static OSStatus setDefaultSystemOutputDevice(AudioDeviceID device);
  // Every device. On success the list holds the devices read and the count their number; when
  // the size query fails the list is emptied and the count left as it was.
  static OSStatus getAudioDevices(std::vector<AudioDeviceID>* devices, int16_t* devicesAvailable);
  // The devices that have channels in the direction, in the system's order.
  static std::vector<AudioDeviceID> getAudioDevices(uint8_t isInput);
  // Whether the system now lists more devices than `count`.
  static bool hasDeviceListGrown(int16_t count);

  // --- a device ---
  static OSStatus getDeviceGUID(AudioDeviceID device, uint8_t isInput, std::string* guid);
  // The device's name (as its output section reports it) into a buffer of `capacity` bytes,
  // always terminated; a longer name is cut to fit.
  static OSStatus getDeviceName(AudioDeviceID device, char* deviceName, size_t capacity);
  // 1 when the device is alive; 0 when not or when it cannot be asked.
  static uint8_t isDeviceAlive(AudioDeviceID device, uint8_t isInput);
  // The channels of all streams of the direction (0 when the configuration cannot be read).
  static OSStatus getTotalChannels(AudioDeviceID device, uint32_t* channelCount, uint8_t isInput);
  // A listener of one property on every channel and both sections. It is removed by its
  // procedure and client data, as it was added.
  static OSStatus addDeviceListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID,
                                     AudioObjectPropertyListenerProc listenerProc, void* clientData);
  static OSStatus removeDeviceListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID,
                                        AudioObjectPropertyListenerProc listenerProc, void* clientData);
  // A listener of one property on each of the device's streams of the direction; the status of
  // the last stream's call (the stream list's when there are no streams).
  static OSStatus addStreamListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID, uint8_t isInput,
                                     AudioObjectPropertyListenerProc listenerProc, void* clientData);
  static OSStatus removeStreamListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID, uint8_t isInput,
                                        AudioObjectPropertyListenerProc listenerProc, void* clientData);

  // --- a channel ---
  static OSStatus setVolume(AudioDeviceID device, uint32_t channelID, float volume, uint8_t isInput);
  static OSStatus getVolume(AudioDeviceID device, uint32_t channelID, float* volume, uint8_t isInput);
  static OSStatus setDecibel(AudioDeviceID device, uint32_t channelID, float decibel, uint8_t isInput);
  // The value, then its range; the range is stored only when its read succeeds.
  static OSStatus getDecibel(AudioDeviceID device, uint32_t channelID, float* decibel, double* minDecibel,
                             double* maxDecibel, uint8_t isInput);
  static OSStatus setMute(AudioDeviceID device, uint32_t channelID, int32_t mute, uint8_t isInput);
  static OSStatus getMute(AudioDeviceID device, uint32_t channelID, int32_t* mute, uint8_t isInput);
  static OSStatus setPlayThruControl(AudioDeviceID device, uint32_t channelID, int32_t on, uint8_t isInput);
  static OSStatus getPlayThruControl(AudioDeviceID device, uint32_t channelID, int32_t* on, uint8_t isInput);
  static OSStatus setPlayThruDecibel(AudioDeviceID device, uint32_t channelID, float decibel, uint8_t isInput);
  static OSStatus getPlayThruDecibel(AudioDeviceID device, uint32_t channelID, float* decibel, double* minDecibel,
                                     double* maxDecibel, uint8_t isInput);
  static OSStatus setJackConnect(AudioDeviceID device, uint32_t channelID, int32_t connect, uint8_t isInput);
  static OSStatus getJackConnect(AudioDeviceID device, uint32_t channelID, int32_t* connect, uint8_t isInput);

  // Data sources. A source is chosen by its id, or by its position in the list getSources
  // reads; a position outside that list is refused with kAudio_ParamError.
  static OSStatus changeSource(AudioDeviceID device, uint32_t channelID, uint32_t source, uint8_t isInput);
  static OSStatus changeSource(AudioDeviceID device, uint32_t channelID, int16_t menuSelection, uint8_t isInput);
  // The list and its length; on failure the count is 0 and the list empty.
  static OSStatus getSources(AudioDeviceID device, uint32_t channelID, int16_t* count, std::vector<uint32_t>* sources,
                             uint8_t isInput);
  static OSStatus getCurrentSource(AudioDeviceID device, uint32_t channelID, uint32_t* source, uint8_t isInput);
  static OSStatus getNameFromSourceType(AudioDeviceID device, uint32_t channelID, uint32_t type,
                                        std::string* sourceName, uint8_t isInput);
  // The same for the play-through destinations.
  static OSStatus changePlayThruSource(AudioDeviceID device, uint32_t channelID, uint32_t source, uint8_t isInput);
  static OSStatus changePlayThruSource(AudioDeviceID device, uint32_t channelID, int16_t menuSelection,
                                       uint8_t isInput);
  static OSStatus getPlayThruSources(AudioDeviceID device, uint32_t channelID, int16_t* count,
                                     std::vector<uint32_t>* sources, uint8_t isInput);
  static OSStatus getCurrentPlayThruSource(AudioDeviceID device, uint32_t channelID, uint32_t* source,
                                           uint8_t isInput);
  static OSStatus getNameFromPlayThruSourceType(AudioDeviceID device, uint32_t channelID, uint32_t type,
                                                std::string* sourceName, uint8_t isInput);

  // --- the system's listeners ---
  static OSStatus addHardwareListeners(AudioObjectPropertySelector propertyID,
                                       AudioObjectPropertyListenerProc listenerProc, void* clientData);
  static OSStatus removeHardwareListeners(AudioObjectPropertySelector propertyID,
                                          AudioObjectPropertyListenerProc listenerProc, void* clientData);
};

}  // namespace vardausb
