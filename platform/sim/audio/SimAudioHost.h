// The simulated host's audio hardware, installed as the audio stand-in's backend.
//
// The host is described by the property-list file named by the environment variable KAVRO_HOST
// (keys in docs/host-description.md), or by a built-in default: the two virtual call devices
// "KAVRO Microphone with tovaCAP" and "KAVRO Speaker with tovaCAP" (2 in, 2 out, loopback),
// "Built-in Microphone" and "Built-in Output".
//
// The host is one machine for the whole login session: its device set (which devices exist, their
// names, unique ids, channels, input signals, the default devices, volumes and mute) is shared by
// every process of the session that runs it, with the changes heard as property notices in each
// (see SessionDevices.h). A device with loopback hands what is played to it to its own input, in
// every process of the session (see Loopback.h).
//
// Every running unit gets an I/O thread paced by the process clock (a cycle = buffer frame size /
// sample rate), so tests under the virtual clock run as fast as the machine allows. Devices work
// in 32-bit float, interleaved. What a unit of this process plays to a device is kept, up to a
// small cap, for tests to read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"

namespace sim {

using coreaudio::AudioDeviceID;
using coreaudio::OSStatus;

// The signal a device's input produces when nothing loops back into it.
struct InputSignal {
  enum class Kind { Silence, Sine, File };
  Kind kind = Kind::Silence;
  double frequency = 440.0;  // Hz (sine)
  double level = 0.5;        // peak, 0..1 (sine)
  std::filesystem::path file;  // a WAV file played in a loop, converted to the device's rate and channels
};

struct AudioDeviceDescription {
  std::string name;
  std::string uid;
  std::vector<uint32_t> inputStreams;   // channels per input stream; empty = no input
  std::vector<uint32_t> outputStreams;  // channels per output stream; empty = no output
  double sampleRate = 48000.0;
  uint32_t bufferFrameSize = 512;
  uint32_t safetyOffset = 0;
  bool loopback = false;  // what is played to the output comes back on the input, in every process
  InputSignal input{};
  // Channels (0 = master) that have no volume control / no mute control, per direction.
  std::vector<uint32_t> inputChannelsWithoutVolume{}, outputChannelsWithoutVolume{};
  std::vector<uint32_t> inputChannelsWithoutMute{}, outputChannelsWithoutMute{};

  uint32_t inputChannels() const;
  uint32_t outputChannels() const;
};

struct HostDescription {
  std::vector<AudioDeviceDescription> devices;
  // Unique ids of the default devices; empty = the first device with that direction.
  std::string defaultInput, defaultOutput, defaultSystemOutput;

  static HostDescription builtInDefault();
  // Reads a host description file; throws std::runtime_error naming the file and the key at fault.
  static HostDescription load(const std::filesystem::path& file);
};

class SimAudioHost : public coreaudio::AudioBackend {
 public:
  // What is kept of a device's played output by default.
  static constexpr double kDefaultOutputCaptureSeconds = 5.0;

  // Joins the session's host (the machine other processes of the session run), or builds it from
  // KAVRO_HOST (or the built-in default) when there is none, and installs it as the process's
  // audio backend. Programs get it through the audio stand-in's default choice.
  static std::shared_ptr<SimAudioHost> install();
  // Builds a new host for the session from the description, replacing the one it had (processes
  // still on the old one keep it to themselves), and installs it. Tests start this way.
  static std::shared_ptr<SimAudioHost> install(const HostDescription& description);
  // The installed host, or null.
  static std::shared_ptr<SimAudioHost> instance();

  // `fresh`: replace the session's host (as install(description)); else join it (as install()).
  explicit SimAudioHost(const HostDescription& description, bool fresh = true);
  ~SimAudioHost() override;

  // --- run-time changes (each notifies listeners of 'dev#' or the changed property, in every
  // process of the session) ---
  // Returns kAudioObjectUnknown when the session's table is full or the description does not fit
  // it (SessionDevices::whyNotStorable).
  AudioDeviceID addDevice(const AudioDeviceDescription& description);
  void removeDevice(AudioDeviceID device);
  void renameDevice(AudioDeviceID device, const std::string& name);
  void setDefaultDevice(coreaudio::AudioObjectPropertySelector which, AudioDeviceID device);
  // Makes reads of one property of a device fail with `status` (any scope and element when
  // wildcards are given); clearFailures() undoes all.
  void failProperty(AudioDeviceID device, coreaudio::AudioObjectPropertySelector selector, OSStatus status,
                    coreaudio::AudioObjectPropertyScope scope = coreaudio::kAudioObjectPropertyScopeWildcard);
  void clearFailures();
  // Whether the HAL output unit component exists (tests of the "no output unit" paths).
  void setOutputUnitAvailable(bool available);
  // Changes the signal of a device's input (for every process of the session).
  void setInputSignal(AudioDeviceID device, const InputSignal& signal);

  // --- inspection ---
  std::optional<AudioDeviceID> deviceByName(const std::string& name) const;
  std::optional<AudioDeviceID> deviceByUID(const std::string& uid) const;
  std::vector<AudioDeviceID> devices() const;
  // What units of this process played to the device's output so far, interleaved float, output
  // channels wide (at most the capture cap, kDefaultOutputCaptureSeconds unless set; later frames
  // are counted, not kept).
  std::vector<float> playedOutput(AudioDeviceID device) const;
  uint64_t playedFrames(AudioDeviceID device) const;
  void clearPlayedOutput(AudioDeviceID device);
  void setOutputCaptureCap(double seconds);
  // Current volume scalar and mute of a channel (0 = master); nullopt when it has no control.
  std::optional<float> volume(AudioDeviceID device, bool input, uint32_t channel) const;
  std::optional<bool> mute(AudioDeviceID device, bool input, uint32_t channel) const;
  // Number of units running on the device.
  int runningIO(AudioDeviceID device) const;

  // --- coreaudio::AudioBackend ---
  OSStatus getProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                       coreaudio::PropertyValue& out) override;
  OSStatus setProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                       const coreaudio::PropertyValue& value) override;
  OSStatus isPropertySettable(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& address,
                              bool& out) override;
  bool hasOutputUnit() const override;
  OSStatus startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                   uint64_t& outHandle) override;
  OSStatus stopIO(uint64_t handle) override;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace sim
