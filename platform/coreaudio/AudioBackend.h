// What lies under the audio stand-in: a backend answers property reads and writes and runs the
// devices' I/O. One backend serves a process: tests install one; any other process gets the
// default one on its first audio call (installDefaultBackend). Product code never talks to a
// backend, only to coreaudio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

// Channel counts of a direction's streams ('slay').
struct StreamConfiguration {
  std::vector<uint32_t> channelsPerStream;
  bool operator==(const StreamConfiguration&) const = default;
};

// A property's value as a backend holds it.
using PropertyValue = std::variant<uint32_t, float, double, std::string, std::vector<AudioObjectID>,
                                   AudioStreamBasicDescription, StreamConfiguration, AudioValueRange>;

// A connection the audio system itself keeps between one device's input and another device's
// output (a backend whose devices are nodes of a graph links their ports). It ends when the
// object goes.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;
  // False once the audio system dropped it (one of the two devices went away).
  virtual bool isAlive() const = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Status codes as in AudioHardware.h.
  virtual OSStatus getProperty(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               PropertyValue& out) = 0;
  virtual OSStatus setProperty(AudioObjectID object, const AudioObjectPropertyAddress& address,
                               const PropertyValue& value) = 0;
  virtual OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                      bool& out) = 0;
  // A translating property (a data source's name for its id): the value for one qualifier.
  // A backend without such properties answers that it does not know the property.
  virtual OSStatus getTranslatedProperty(AudioObjectID /*object*/, const AudioObjectPropertyAddress& /*address*/,
                                         uint32_t /*qualifier*/, PropertyValue& /*out*/) {
    return kAudioHardwareUnknownPropertyError;
  }

  // Whether the HAL output unit component exists.
  virtual bool hasOutputUnit() const { return true; }

  // One I/O cycle of a running device: `input` holds the cycle's captured frames in the device's
  // input stream format (null when input was not asked for), `output` is to be filled in the
  // device's output stream format (null when not asked for; it arrives silent).
  using IOProc = void (*)(void* context, const AudioTimeStamp& now, uint32_t frames, const AudioBufferList* input,
                          AudioBufferList* output);
  // Starts calling proc once per cycle of the device (its buffer frame size at its sample rate) on
  // a thread of its own. Buffers are prepared here: a cycle allocates nothing.
  virtual OSStatus startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                           uint64_t& outHandle) = 0;
  // Ends a run. When it returns no call of proc for the run is in progress or follows; called from
  // inside proc, the call in progress completes and none follows.
  virtual OSStatus stopIO(uint64_t handle) = 0;

  // Ends the threads the backend runs of its own for good (no more notices, no more change of the
  // model); called at process exit, before notices can no longer be posted. A backend whose
  // threads post nothing leaves it as is.
  virtual void shutDown() {}

  // Whether connectDevices() works here; without it, a caller moving sound from one device to
  // another runs a capture unit and a playback unit itself.
  virtual bool canConnectDevices() const { return false; }
  // Connects `from`'s input to `to`'s output inside the audio system, channel to channel; the
  // connection lasts as long as `out`.
  virtual OSStatus connectDevices(AudioDeviceID /*from*/, AudioDeviceID /*to*/,
                                  std::unique_ptr<DeviceConnection>& /*out*/) {
    return kAudioHardwareIllegalOperationError;
  }
};

// Installs the process's backend (replacing any earlier one; do this before other threads use
// the audio stand-in). Installing none (null) leaves the process without audio: no default then.
void installBackend(std::shared_ptr<AudioBackend> backend);
// The process's backend. Unless `chooseDefault` is false, a process that has none gets the
// default one first; without any, every property read fails with kAudioHardwareNotRunningError.
std::shared_ptr<AudioBackend> installedBackend(bool chooseDefault = true);

// Installs the default backend unless one is installed: the simulated host described by
// KAVRO_HOST when it is set; else the machine's own audio system (PipeWire). When its daemon does
// not answer, the process has no audio device until it does (said once on standard error; the
// programs tell their user, see noAudioSystemAnswered).
// Chosen once per process; false, with the reason (a bad host description, say), when there is
// none. Programs call it at start to report such a failure before anything else; the first audio
// call makes the same choice (and then says the failure itself).
bool installDefaultBackend(std::string& error);
// Whether the default choice found no audio system answering (no PipeWire daemon): each program's
// window then says so once, in the user's language.
bool noAudioSystemAnswered();

// Called by a backend when properties of an object changed; the listeners matching them run
// afterwards on the notification thread. Never blocks on a listener.
void notifyPropertiesChanged(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses);

// Waits until the notification thread has delivered every notice posted so far (tests).
void waitForNotifications();

}  // namespace coreaudio
