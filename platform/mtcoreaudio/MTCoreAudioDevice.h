// The outside audio device framework: audio devices as objects, over the audio stand-in.
//
// Direction 0 is output (playback), 1 input (recording); channel 0 is a device's master channel.
// A device object is a light handle on one audio device; every lookup makes a new one. Changes
// of the hardware and of a device reach their delegates on the main run loop (a change made
// through this framework is reported too); the I/O target runs on the device's I/O thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/CoreAudioTypes.h"

namespace mtcoreaudio {

using coreaudio::AudioBufferList;
using coreaudio::AudioDeviceID;
using coreaudio::AudioStreamBasicDescription;
using coreaudio::AudioTimeStamp;
using coreaudio::OSStatus;

enum MTCoreAudioDirection : int { kMTCoreAudioDevicePlaybackDirection = 0, kMTCoreAudioDeviceRecordDirection = 1 };

class MTCoreAudioDevice;

// What the hardware as a whole reports: the device list and the default devices changed.
class MTCoreAudioHardwareDelegate {
 public:
  virtual ~MTCoreAudioHardwareDelegate() = default;
  virtual void audioHardwareDeviceListDidChange() {}
  virtual void audioHardwareDefaultInputDeviceDidChange() {}
  virtual void audioHardwareDefaultOutputDeviceDidChange() {}
};

// What one device reports, the device first.
class MTCoreAudioDeviceDelegate {
 public:
  virtual ~MTCoreAudioDeviceDelegate() = default;
  virtual void audioDeviceVolumeDidChange(MTCoreAudioDevice& /*device*/, uint32_t /*channel*/, int /*direction*/) {}
  virtual void audioDeviceMuteDidChange(MTCoreAudioDevice& /*device*/, uint32_t /*channel*/, int /*direction*/) {}
  virtual void audioDeviceNominalSampleRateDidChange(MTCoreAudioDevice& /*device*/) {}
  virtual void audioDeviceStreamsListDidChange(MTCoreAudioDevice& /*device*/) {}
  virtual void audioDeviceChannelsByStreamDidChange(MTCoreAudioDevice& /*device*/, int /*direction*/) {}
};

struct MTCoreAudioVolumeInfo {
  bool hasVolume = false;
  bool canSetVolume = false;
  float theVolume = 0;
  bool canMute = false;
  bool isMuted = false;
  bool canPlayThru = false;
  bool playThruState = false;
};

class MTCoreAudioStreamDescription {
 public:
  explicit MTCoreAudioStreamDescription(const AudioStreamBasicDescription& description)
      : m_description(description) {}
  // 32-bit float linear PCM in the machine's byte order, packed: what a tone generator can fill.
  bool isCanonicalFormat() const;
  const AudioStreamBasicDescription& audioStreamBasicDescription() const { return m_description; }

 private:
  AudioStreamBasicDescription m_description;
};

// One stream of a device in one direction (the device's streams in the order of its stream
// configuration).
class MTCoreAudioStream {
 public:
  MTCoreAudioStream(AudioDeviceID device, int direction, uint32_t channels)
      : m_device(device), m_direction(direction), m_channels(channels) {}
  // Side 0: the stream's format as the device runs it.
  MTCoreAudioStreamDescription streamDescriptionForSide(int side) const;
  uint32_t numberChannels() const { return m_channels; }

 private:
  AudioDeviceID m_device;
  int m_direction;
  uint32_t m_channels;
};

class MTCoreAudioDevice : public std::enable_shared_from_this<MTCoreAudioDevice> {
 public:
  // The I/O target: the device, the cycle's time, its input (null without input) and the output
  // to fill (null without output), each with its time, and the client data; answers 0.
  using IOTarget = std::function<OSStatus(MTCoreAudioDevice& device, const AudioTimeStamp& now,
                                          const AudioBufferList* inputData, const AudioTimeStamp& inputTime,
                                          AudioBufferList* outputData, const AudioTimeStamp& outputTime,
                                          void* clientData)>;

  // --- the hardware ---
  // The delegate is held weakly; an empty pointer stops the hardware notices.
  static void setDelegate(std::weak_ptr<MTCoreAudioHardwareDelegate> delegate);
  static std::vector<std::shared_ptr<MTCoreAudioDevice>> allDevices();
  static std::shared_ptr<MTCoreAudioDevice> deviceWithID(AudioDeviceID device);
  static std::shared_ptr<MTCoreAudioDevice> deviceWithUID(const std::string& uid);
  static std::shared_ptr<MTCoreAudioDevice> defaultInputDevice();
  static std::shared_ptr<MTCoreAudioDevice> defaultOutputDevice();

  ~MTCoreAudioDevice();
  MTCoreAudioDevice(const MTCoreAudioDevice&) = delete;
  MTCoreAudioDevice& operator=(const MTCoreAudioDevice&) = delete;

  // --- the device ---
  std::optional<std::string> deviceUID() const;
  std::optional<std::string> deviceName() const;
  AudioDeviceID deviceID() const { return m_device; }
  // 0: the device lacks that direction.
  uint32_t channelsForDirection(int direction) const;
  MTCoreAudioVolumeInfo volumeInfoForChannel(uint32_t channel, int direction) const;
  bool setVolume(float volume, uint32_t channel, int direction);
  bool setMute(bool mute, uint32_t channel, int direction);
  // Chooses the data source with that name ("Microphone"); false when the device has none such.
  bool setDataSource(const std::string& name, int direction);
  double nominalSampleRate() const;
  uint32_t deviceMaxVariableBufferSizeInFrames() const;
  std::vector<MTCoreAudioStream> streamsForDirection(int direction) const;

  // The delegate is held weakly; an empty pointer stops this device's notices.
  void setDelegate(std::weak_ptr<MTCoreAudioDeviceDelegate> delegate);

  // --- I/O ---
  void setIOTarget(IOTarget target, void* clientData);
  // Runs the target once per cycle until deviceStop; false when the device cannot run.
  bool deviceStart();
  // When it returns, no call of the target is running or follows. Not from inside the target.
  void deviceStop();
  // While paused the target is not called and the output stays silent (the target may be
  // replaced meanwhile).
  void setDevicePaused(bool paused);
  bool isRunning() const;

 private:
  struct Listening;
  explicit MTCoreAudioDevice(AudioDeviceID device);
  static void ioProc(void* context, const AudioTimeStamp& now, uint32_t frames, const AudioBufferList* input,
                     AudioBufferList* output);

  const AudioDeviceID m_device;
  std::unique_ptr<Listening> m_listening;

  mutable std::mutex m_ioLock;  // guards the target against replacement during a cycle
  IOTarget m_ioTarget;
  void* m_ioClientData = nullptr;
  bool m_paused = false;
  uint64_t m_ioHandle = 0;
  bool m_running = false;
};

// Buffer lists: one buffer per channel (not interleaved) or one buffer of all channels, of
// 32-bit float samples. New answers none for no channels, no frames or more buffers than a list
// holds; the caller disposes of what it got.
AudioBufferList* MTAudioBufferListNew(uint32_t channels, uint32_t frames, bool interleaved);
void MTAudioBufferListDispose(AudioBufferList* list);
uint32_t MTAudioBufferListChannelCount(const AudioBufferList* list);
uint32_t MTAudioBufferListFrameCount(const AudioBufferList* list);
// Copies `frames` frames of every channel both lists have, from `source` at `sourceOffset` to
// `destination` at `destinationOffset`, cut to what both hold; answers the frames copied.
uint32_t MTAudioBufferListCopy(const AudioBufferList* source, uint32_t sourceOffset, AudioBufferList* destination,
                               uint32_t destinationOffset, uint32_t frames);

}  // namespace mtcoreaudio
