#include "deviceaccess/Private/Sources/HAL/HALRoutines.h"

#include <algorithm>
#include <cstring>

namespace vardausb {

using namespace coreaudio;

namespace {

AudioObjectPropertyAddress systemProperty(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster};
}

AudioObjectPropertyAddress channelProperty(AudioObjectPropertySelector selector, uint32_t channel, uint8_t isInput) {
  return {selector, isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, channel};
}

OSStatus sizeQuery(AudioObjectID object, const AudioObjectPropertyAddress& address) {
  uint32_t size = 0;
  return AudioObjectGetPropertyDataSize(object, address, size);
}

template <class T>
OSStatus sizedRead(AudioObjectID object, const AudioObjectPropertyAddress& address, T* out) {
  if (OSStatus rc = sizeQuery(object, address); rc != noErr) return rc;
  T value{};
  if (OSStatus rc = AudioObjectGetPropertyData(object, address, value); rc != noErr) return rc;
  *out = value;
  return noErr;
}

template <class T>
OSStatus read(AudioObjectID object, const AudioObjectPropertyAddress& address, T* out) {
  T value{};
  if (OSStatus rc = AudioObjectGetPropertyData(object, address, value); rc != noErr) return rc;
  *out = value;
  return noErr;
}

OSStatus setDefault(AudioObjectPropertySelector selector, AudioDeviceID device) {
  const auto address = systemProperty(selector);
  if (OSStatus rc = sizeQuery(kAudioObjectSystemObject, address); rc != noErr) return rc;
  bool settable = false;
  if (OSStatus rc = AudioObjectIsPropertySettable(kAudioObjectSystemObject, address, settable); rc != noErr) return rc;
  // A default the system does not let us set is a failure the caller has to see.
  if (!settable) return kAudioHardwareIllegalOperationError;
  return AudioObjectSetPropertyData(kAudioObjectSystemObject, address, uint32_t(device));
}

// A value and its range (volume or play-through decibels).
OSStatus readWithRange(AudioDeviceID device, AudioObjectPropertySelector value, AudioObjectPropertySelector range,
                       uint32_t channel, float* decibel, double* minimum, double* maximum, uint8_t isInput) {
  if (OSStatus rc = read(device, channelProperty(value, channel, isInput), decibel); rc != noErr) return rc;
  AudioValueRange r;
  if (OSStatus rc = read(device, channelProperty(range, channel, isInput), &r); rc != noErr) return rc;
  *minimum = r.mMinimum;
  *maximum = r.mMaximum;
  return noErr;
}

OSStatus readFlag(AudioDeviceID device, AudioObjectPropertySelector selector, uint32_t channel, int32_t* flag,
                  uint8_t isInput) {
  uint32_t value = 0;
  if (OSStatus rc = read(device, channelProperty(selector, channel, isInput), &value); rc != noErr) return rc;
  *flag = int32_t(value);
  return noErr;
}

OSStatus writeFlag(AudioDeviceID device, AudioObjectPropertySelector selector, uint32_t channel, int32_t flag,
                   uint8_t isInput) {
  return AudioObjectSetPropertyData(device, channelProperty(selector, channel, isInput), uint32_t(flag));
}

// Data sources and play-through destinations work alike, each with a current choice and a list.
struct SourceSelectors {
  AudioObjectPropertySelector current, list, name;
};
constexpr SourceSelectors kDataSources{kAudioDevicePropertyDataSource, kAudioDevicePropertyDataSources,
                                       kAudioDevicePropertyDataSourceNameForIDCFString};
constexpr SourceSelectors kPlayThruDestinations{kAudioDevicePropertyPlayThruDestination,
                                                kAudioDevicePropertyPlayThruDestinations,
                                                kAudioDevicePropertyPlayThruDestinationNameForIDCFString};

OSStatus chooseSource(const SourceSelectors& s, AudioDeviceID device, uint32_t channel, uint32_t source,
                      uint8_t isInput) {
  const auto address = channelProperty(s.current, channel, isInput);
  if (OSStatus rc = sizeQuery(device, address); rc != noErr) return rc;
  return AudioObjectSetPropertyData(device, address, source);
}

OSStatus readSources(const SourceSelectors& s, AudioDeviceID device, uint32_t channel, int16_t* count,
                     std::vector<uint32_t>* sources, uint8_t isInput) {
  *count = 0;
  sources->clear();
  const auto address = channelProperty(s.list, channel, isInput);
  if (OSStatus rc = sizeQuery(device, address); rc != noErr) return rc;
  std::vector<AudioObjectID> list;
  if (OSStatus rc = AudioObjectGetPropertyData(device, address, list); rc != noErr) return rc;
  // The count is what was read, not what the size query promised.
  const size_t kept = std::min<size_t>(list.size(), INT16_MAX);
  sources->assign(list.begin(), list.begin() + std::ptrdiff_t(kept));
  *count = int16_t(kept);
  return noErr;
}

OSStatus chooseSourceAt(const SourceSelectors& s, AudioDeviceID device, uint32_t channel, int16_t menuSelection,
                        uint8_t isInput) {
  int16_t count = 0;
  std::vector<uint32_t> sources;
  if (OSStatus rc = readSources(s, device, channel, &count, &sources, isInput); rc != noErr) return rc;
  if (menuSelection < 0 || menuSelection >= count) return kAudio_ParamError;
  const auto address = channelProperty(s.current, channel, isInput);
  bool settable = false;
  if (OSStatus rc = AudioObjectIsPropertySettable(device, address, settable); rc != noErr) return rc;
  if (!settable) return noErr;
  return AudioObjectSetPropertyData(device, address, sources[size_t(menuSelection)]);
}

OSStatus readSourceName(const SourceSelectors& s, AudioDeviceID device, uint32_t channel, uint32_t type,
                    std::string* name, uint8_t isInput) {
  std::string text;
  if (OSStatus rc = AudioObjectGetPropertyData(device, channelProperty(s.name, channel, isInput), type, text);
      rc != noErr)
    return rc;
  *name = text;
  return noErr;
}

OSStatus streamListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID, uint8_t isInput,
                         AudioObjectPropertyListenerProc proc, void* clientData, bool add) {
  const auto address = channelProperty(kAudioDevicePropertyStreams, kAudioObjectPropertyElementMaster, isInput);
  if (OSStatus rc = sizeQuery(device, address); rc != noErr) return rc;
  std::vector<AudioObjectID> streams;
  OSStatus rc = AudioObjectGetPropertyData(device, address, streams);
  if (rc != noErr) return rc;
  const AudioObjectPropertyAddress property{propertyID, kAudioObjectPropertyScopeGlobal,
                                            kAudioObjectPropertyElementMaster};
  for (AudioObjectID stream : streams) {
    rc = add ? AudioObjectAddPropertyListener(stream, property, proc, clientData)
             : AudioObjectRemovePropertyListener(stream, property, proc, clientData);
  }
  return rc;
}

AudioObjectPropertyAddress everyChannel(AudioObjectPropertySelector propertyID) {
  return {propertyID, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard};
}

}  // namespace

// --- the system ---

OSStatus HALRoutines::getDefaultOutputDevice(AudioDeviceID* device) {
  return sizedRead(kAudioObjectSystemObject, systemProperty(kAudioHardwarePropertyDefaultOutputDevice), device);
}

OSStatus HALRoutines::setDefaultOutputDevice(AudioDeviceID device) {
  return setDefault(kAudioHardwarePropertyDefaultOutputDevice, device);
}

OSStatus HALRoutines::getDefaultInputDevice(AudioDeviceID* device) {
  return sizedRead(kAudioObjectSystemObject, systemProperty(kAudioHardwarePropertyDefaultInputDevice), device);
}

OSStatus HALRoutines::setDefaultInputDevice(AudioDeviceID device) {
  return setDefault(kAudioHardwarePropertyDefaultInputDevice, device);
}

OSStatus HALRoutines::getDefaultSystemOutputDevice(AudioDeviceID* device) {
  return sizedRead(kAudioObjectSystemObject, systemProperty(kAudioHardwarePropertyDefaultSystemOutputDevice), device);
}

OSStatus HALRoutines::setDefaultSystemOutputDevice(AudioDeviceID device) {
  return setDefault(kAudioHardwarePropertyDefaultSystemOutputDevice, device);
}

OSStatus HALRoutines::getAudioDevices(std::vector<AudioDeviceID>* devices, int16_t* devicesAvailable) {
  devices->clear();
  const auto address = systemProperty(kAudioHardwarePropertyDevices);
  if (OSStatus rc = sizeQuery(kAudioObjectSystemObject, address); rc != noErr) return rc;
  std::vector<AudioDeviceID> list;
  const OSStatus rc = AudioObjectGetPropertyData(kAudioObjectSystemObject, address, list);
  // The list may have changed since the size query: what was read counts.
  if (rc != noErr) list.clear();
  list.resize(std::min<size_t>(list.size(), INT16_MAX));
  *devicesAvailable = int16_t(list.size());
  *devices = std::move(list);
  return rc;
}

std::vector<AudioDeviceID> HALRoutines::getAudioDevices(uint8_t isInput) {
  std::vector<AudioDeviceID> withChannels;
  std::vector<AudioDeviceID> all;
  int16_t count = 0;
  if (getAudioDevices(&all, &count) != noErr) return withChannels;
  for (AudioDeviceID device : all) {
    uint32_t channels = 0;
    if (getTotalChannels(device, &channels, isInput) == noErr && channels > 0) withChannels.push_back(device);
  }
  return withChannels;
}

bool HALRoutines::hasDeviceListGrown(int16_t count) {
  uint32_t size = 0;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, systemProperty(kAudioHardwarePropertyDevices), size) !=
      noErr)
    return false;
  return int64_t(size / sizeof(AudioDeviceID)) > count;
}

// --- a device ---

OSStatus HALRoutines::getDeviceGUID(AudioDeviceID device, uint8_t isInput, std::string* guid) {
  return sizedRead(device, channelProperty(kAudioDevicePropertyDeviceUID, kAudioObjectPropertyElementMaster, isInput),
                   guid);
}

OSStatus HALRoutines::getDeviceName(AudioDeviceID device, char* deviceName, size_t capacity) {
  std::string name;
  const OSStatus rc =
      sizedRead(device, channelProperty(kAudioDevicePropertyDeviceName, kAudioObjectPropertyElementMaster, 0), &name);
  if (rc != noErr) return rc;
  if (capacity == 0) return kAudio_ParamError;
  const size_t length = std::min(name.size(), capacity - 1);
  std::memcpy(deviceName, name.data(), length);
  deviceName[length] = '\0';
  return noErr;
}

uint8_t HALRoutines::isDeviceAlive(AudioDeviceID device, uint8_t isInput) {
  uint32_t alive = 0;
  if (sizedRead(device,
                channelProperty(kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyElementMaster, isInput),
                &alive) != noErr)
    return 0;
  return uint8_t(alive);
}

OSStatus HALRoutines::getTotalChannels(AudioDeviceID device, uint32_t* channelCount, uint8_t isInput) {
  *channelCount = 0;
  AudioBufferList configuration;
  const OSStatus rc = sizedRead(
      device, channelProperty(kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyElementMaster, isInput),
      &configuration);
  if (rc != noErr) return rc;
  for (uint32_t i = 0; i < configuration.mNumberBuffers; ++i) *channelCount += configuration.mBuffers[i].mNumberChannels;
  return noErr;
}

OSStatus HALRoutines::addDeviceListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID,
                                         AudioObjectPropertyListenerProc listenerProc, void* clientData) {
  return AudioObjectAddPropertyListener(device, everyChannel(propertyID), listenerProc, clientData);
}

OSStatus HALRoutines::removeDeviceListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID,
                                            AudioObjectPropertyListenerProc listenerProc, void* clientData) {
  return AudioObjectRemovePropertyListener(device, everyChannel(propertyID), listenerProc, clientData);
}

OSStatus HALRoutines::addStreamListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID, uint8_t isInput,
                                         AudioObjectPropertyListenerProc listenerProc, void* clientData) {
  return streamListeners(device, propertyID, isInput, listenerProc, clientData, true);
}

OSStatus HALRoutines::removeStreamListeners(AudioDeviceID device, AudioObjectPropertySelector propertyID,
                                            uint8_t isInput, AudioObjectPropertyListenerProc listenerProc,
                                            void* clientData) {
  return streamListeners(device, propertyID, isInput, listenerProc, clientData, false);
}

// --- a channel ---

OSStatus HALRoutines::setVolume(AudioDeviceID device, uint32_t channelID, float volume, uint8_t isInput) {
  return AudioObjectSetPropertyData(device, channelProperty(kAudioDevicePropertyVolumeScalar, channelID, isInput),
                                    volume);
}

OSStatus HALRoutines::getVolume(AudioDeviceID device, uint32_t channelID, float* volume, uint8_t isInput) {
  return read(device, channelProperty(kAudioDevicePropertyVolumeScalar, channelID, isInput), volume);
}

OSStatus HALRoutines::setDecibel(AudioDeviceID device, uint32_t channelID, float decibel, uint8_t isInput) {
  return AudioObjectSetPropertyData(device, channelProperty(kAudioDevicePropertyVolumeDecibels, channelID, isInput),
                                    decibel);
}

OSStatus HALRoutines::getDecibel(AudioDeviceID device, uint32_t channelID, float* decibel, double* minDecibel,
                                 double* maxDecibel, uint8_t isInput) {
  return readWithRange(device, kAudioDevicePropertyVolumeDecibels, kAudioDevicePropertyVolumeRangeDecibels, channelID,
                       decibel, minDecibel, maxDecibel, isInput);
}

OSStatus HALRoutines::setMute(AudioDeviceID device, uint32_t channelID, int32_t mute, uint8_t isInput) {
  return writeFlag(device, kAudioDevicePropertyMute, channelID, mute, isInput);
}

OSStatus HALRoutines::getMute(AudioDeviceID device, uint32_t channelID, int32_t* mute, uint8_t isInput) {
  return readFlag(device, kAudioDevicePropertyMute, channelID, mute, isInput);
}

OSStatus HALRoutines::setPlayThruControl(AudioDeviceID device, uint32_t channelID, int32_t on, uint8_t isInput) {
  return writeFlag(device, kAudioDevicePropertyPlayThru, channelID, on, isInput);
}

OSStatus HALRoutines::getPlayThruControl(AudioDeviceID device, uint32_t channelID, int32_t* on, uint8_t isInput) {
  return readFlag(device, kAudioDevicePropertyPlayThru, channelID, on, isInput);
}

OSStatus HALRoutines::setPlayThruDecibel(AudioDeviceID device, uint32_t channelID, float decibel, uint8_t isInput) {
  return AudioObjectSetPropertyData(
      device, channelProperty(kAudioDevicePropertyPlayThruVolumeDecibels, channelID, isInput), decibel);
}

OSStatus HALRoutines::getPlayThruDecibel(AudioDeviceID device, uint32_t channelID, float* decibel, double* minDecibel,
                                         double* maxDecibel, uint8_t isInput) {
  return readWithRange(device, kAudioDevicePropertyPlayThruVolumeDecibels,
                       kAudioDevicePropertyPlayThruVolumeRangeDecibels, channelID, decibel, minDecibel, maxDecibel,
                       isInput);
}

OSStatus HALRoutines::setJackConnect(AudioDeviceID device, uint32_t channelID, int32_t connect, uint8_t isInput) {
  return writeFlag(device, kAudioDevicePropertyJackIsConnected, channelID, connect, isInput);
}

OSStatus HALRoutines::getJackConnect(AudioDeviceID device, uint32_t channelID, int32_t* connect, uint8_t isInput) {
  return readFlag(device, kAudioDevicePropertyJackIsConnected, channelID, connect, isInput);
}

// --- data sources and play-through destinations ---

OSStatus HALRoutines::changeSource(AudioDeviceID device, uint32_t channelID, uint32_t source, uint8_t isInput) {
  return chooseSource(kDataSources, device, channelID, source, isInput);
}

OSStatus HALRoutines::changeSource(AudioDeviceID device, uint32_t channelID, int16_t menuSelection, uint8_t isInput) {
  return chooseSourceAt(kDataSources, device, channelID, menuSelection, isInput);
}

OSStatus HALRoutines::getSources(AudioDeviceID device, uint32_t channelID, int16_t* count,
                                 std::vector<uint32_t>* sources, uint8_t isInput) {
  return readSources(kDataSources, device, channelID, count, sources, isInput);
}

OSStatus HALRoutines::getCurrentSource(AudioDeviceID device, uint32_t channelID, uint32_t* source, uint8_t isInput) {
  return sizedRead(device, channelProperty(kAudioDevicePropertyDataSource, channelID, isInput), source);
}

OSStatus HALRoutines::getNameFromSourceType(AudioDeviceID device, uint32_t channelID, uint32_t type,
                                            std::string* sourceName, uint8_t isInput) {
  return readSourceName(kDataSources, device, channelID, type, sourceName, isInput);
}

OSStatus HALRoutines::changePlayThruSource(AudioDeviceID device, uint32_t channelID, uint32_t source,
                                           uint8_t isInput) {
  return chooseSource(kPlayThruDestinations, device, channelID, source, isInput);
}

OSStatus HALRoutines::changePlayThruSource(AudioDeviceID device, uint32_t channelID, int16_t menuSelection,
                                           uint8_t isInput) {
  return chooseSourceAt(kPlayThruDestinations, device, channelID, menuSelection, isInput);
}

OSStatus HALRoutines::getPlayThruSources(AudioDeviceID device, uint32_t channelID, int16_t* count,
                                         std::vector<uint32_t>* sources, uint8_t isInput) {
  return readSources(kPlayThruDestinations, device, channelID, count, sources, isInput);
}

OSStatus HALRoutines::getCurrentPlayThruSource(AudioDeviceID device, uint32_t channelID, uint32_t* source,
                                               uint8_t isInput) {
  return sizedRead(device, channelProperty(kAudioDevicePropertyPlayThruDestination, channelID, isInput), source);
}

OSStatus HALRoutines::getNameFromPlayThruSourceType(AudioDeviceID device, uint32_t channelID, uint32_t type,
                                                    std::string* sourceName, uint8_t isInput) {
  return readSourceName(kPlayThruDestinations, device, channelID, type, sourceName, isInput);
}

// --- the system's listeners ---

OSStatus HALRoutines::addHardwareListeners(AudioObjectPropertySelector propertyID,
                                           AudioObjectPropertyListenerProc listenerProc, void* clientData) {
  return AudioObjectAddPropertyListener(kAudioObjectSystemObject, systemProperty(propertyID), listenerProc,
                                        clientData);
}

OSStatus HALRoutines::removeHardwareListeners(AudioObjectPropertySelector propertyID,
                                              AudioObjectPropertyListenerProc listenerProc, void* clientData) {
  return AudioObjectRemovePropertyListener(kAudioObjectSystemObject, systemProperty(propertyID), listenerProc,
                                           clientData);
}

}  // namespace vardausb
