// Audio hardware objects and their properties: the system object (device list, default devices)
// and the devices (names, unique ids, stream configurations and formats, buffer sizes, volume and
// mute per channel). Listeners are called on the audio system's notification thread, one thread
// per process, never on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

constexpr AudioObjectID kAudioObjectSystemObject = 1;

constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal = fourCC("glob");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput = fourCC("inpt");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput = fourCC("outp");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeWildcard = fourCC("****");
constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMaster = 0;  // channel 0
constexpr AudioObjectPropertyElement kAudioObjectPropertyElementWildcard = 0xFFFFFFFFu;
constexpr AudioObjectPropertySelector kAudioObjectPropertySelectorWildcard = fourCC("****");

// System object (kAudioObjectSystemObject), global scope.
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDevices = fourCC("dev#");                   // vector<AudioDeviceID>
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultInputDevice = fourCC("dIn ");        // AudioDeviceID, settable
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");       // AudioDeviceID, settable
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultSystemOutputDevice = fourCC("sOut");  // AudioDeviceID, settable

// Devices. Scope = direction (input or output); element = channel (0 = master).
constexpr AudioObjectPropertySelector kAudioObjectPropertyName = fourCC("lnam");                  // std::string
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceName = fourCC("name");            // std::string
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceUID = fourCC("uid ");             // std::string
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreamConfiguration = fourCC("slay");   // AudioBufferList, mData null
constexpr AudioObjectPropertySelector kAudioDevicePropertySafetyOffset = fourCC("saft");          // uint32_t frames
constexpr AudioObjectPropertySelector kAudioDevicePropertyBufferFrameSize = fourCC("fsiz");       // uint32_t frames
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreamFormat = fourCC("sfmt");          // AudioStreamBasicDescription
constexpr AudioObjectPropertySelector kAudioDevicePropertyNominalSampleRate = fourCC("nsrt");     // double
constexpr AudioObjectPropertySelector kAudioDevicePropertyVolumeScalar = fourCC("volm");          // float 0..1, per channel, settable
constexpr AudioObjectPropertySelector kAudioDevicePropertyMute = fourCC("mute");                  // uint32_t 0/1, per channel, settable
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsAlive = fourCC("livn");         // uint32_t 0/1
// Notices only: a unit's I/O on the device ended without being stopped (the audio system
// dropped it), and the I/O stalled for a while (the cycles missed were delivered as silence).
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsRunning = fourCC("goin");
constexpr AudioObjectPropertySelector kAudioDeviceProcessorOverload = fourCC("over");
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreams = fourCC("stm#");               // vector<AudioObjectID>
constexpr AudioObjectPropertySelector kAudioDevicePropertyVolumeDecibels = fourCC("vold");        // float dB, per channel
constexpr AudioObjectPropertySelector kAudioDevicePropertyVolumeRangeDecibels = fourCC("vdb#");   // AudioValueRange
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThru = fourCC("thru");              // uint32_t 0/1
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThruVolumeDecibels = fourCC("mvdb");       // float dB
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThruVolumeRangeDecibels = fourCC("mvd#");  // AudioValueRange
constexpr AudioObjectPropertySelector kAudioDevicePropertyJackIsConnected = fourCC("jack");       // uint32_t 0/1
constexpr AudioObjectPropertySelector kAudioDevicePropertyDataSource = fourCC("ssrc");            // uint32_t source id
constexpr AudioObjectPropertySelector kAudioDevicePropertyDataSources = fourCC("ssc#");           // vector of source ids
constexpr AudioObjectPropertySelector kAudioDevicePropertyDataSourceNameForIDCFString = fourCC("sscn");  // id -> std::string
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThruDestination = fourCC("mdds");   // uint32_t destination id
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThruDestinations = fourCC("mdd#");  // vector of destination ids
constexpr AudioObjectPropertySelector kAudioDevicePropertyPlayThruDestinationNameForIDCFString = fourCC("mddn");  // id -> std::string
constexpr AudioObjectPropertySelector kAudioDevicePropertyTransportType = fourCC("tran");         // uint32_t, below

// Where a device is attached, as the machine's audio system reports it (a real desktop; the
// simulated host has none of these). Another backend (HID) finds a handset's audio devices by them.
constexpr AudioObjectPropertySelector kAudioDevicePropertyBusPath = fourCC("bpth");      // std::string, "pci-0000:00:14.0-usb-0:2:1.0"
constexpr AudioObjectPropertySelector kAudioDevicePropertySysfsPath = fourCC("sysp");    // std::string, the sound card's sysfs path
constexpr AudioObjectPropertySelector kAudioDevicePropertySoundCard = fourCC("card");    // uint32_t, the ALSA card number
constexpr AudioObjectPropertySelector kAudioDevicePropertyUSBVendorID = fourCC("uvid");  // uint32_t
constexpr AudioObjectPropertySelector kAudioDevicePropertyUSBProductID = fourCC("upid"); // uint32_t

// Transport types.
constexpr uint32_t kAudioDeviceTransportTypeUnknown = 0;
constexpr uint32_t kAudioDeviceTransportTypeBuiltIn = fourCC("bltn");
constexpr uint32_t kAudioDeviceTransportTypeUSB = fourCC("usb ");
constexpr uint32_t kAudioDeviceTransportTypeBluetooth = fourCC("blue");
constexpr uint32_t kAudioDeviceTransportTypeVirtual = fourCC("virt");

// A range of values (decibel ranges).
struct AudioValueRange {
  double mMinimum = 0;
  double mMaximum = 0;
  bool operator==(const AudioValueRange&) const = default;
};

struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector = 0;
  AudioObjectPropertyScope mScope = kAudioObjectPropertyScopeGlobal;
  AudioObjectPropertyElement mElement = kAudioObjectPropertyElementMaster;
  bool operator==(const AudioObjectPropertyAddress&) const = default;
};

// True when `listened` (which may hold wildcards) covers `changed`.
bool addressMatches(const AudioObjectPropertyAddress& listened, const AudioObjectPropertyAddress& changed);

// Property access. Every call returns noErr or the status of the failure:
//   kAudioHardwareBadObjectError        no such object (a device that went away);
//   kAudioHardwareUnknownPropertyError  the object lacks the property (a channel without a volume control);
//   kAudioHardwareBadPropertySizeError  the property holds a value of another type;
//   kAudioHardwareIllegalOperationError the property cannot be set.
// An out value is written only on success.
bool AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address);
OSStatus AudioObjectIsPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                       bool& outSettable);
// Size in bytes the property's value takes in the audio system's own layout (strings: one
// pointer; device lists: 4 bytes per device; stream configurations: a buffer list with as many
// buffers as streams). Callers that size buffers from it keep working.
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        uint32_t& outSize);

OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, float& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, double& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, std::string& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    std::vector<AudioObjectID>& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    AudioStreamBasicDescription& out);
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    AudioValueRange& out);
// A translation: the property's value for one qualifier (the name of a data source id, say).
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    uint32_t qualifier, std::string& out);
// Stream configuration: one buffer per stream, mNumberChannels set, mData null, mDataByteSize 0.
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    AudioBufferList& out);

OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t value);
OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, float value);
OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, double value);

// Listeners. A listener is identified by (object, address, proc, clientData), as it was added.
// It is called on the notification thread with the changed addresses of one object; its result
// is ignored. Removing a listener waits while the notification thread is inside it (unless the
// listener removes itself), so clientData may be freed once the removal returned.
using AudioObjectPropertyListenerProc = OSStatus (*)(AudioObjectID object, uint32_t numberAddresses,
                                                     const AudioObjectPropertyAddress* addresses, void* clientData);
OSStatus AudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        AudioObjectPropertyListenerProc proc, void* clientData);
OSStatus AudioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           AudioObjectPropertyListenerProc proc, void* clientData);

// Convenience for the common reads: sum of the channels of all streams of one direction
// (0 when the configuration cannot be read).
uint32_t deviceChannelCount(AudioDeviceID device, bool input);

}  // namespace coreaudio
