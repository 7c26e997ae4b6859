/*
 * Presents audio devices as objects over the coreaudio property calls. A device object stores the
 * device's id rather than its properties, so each getter asks the audio system again. Change
 * notices are posted to the main run loop and reach a delegate there, if it still exists. Sound
 * takes another path: deviceStart() hands ioProc() to the installed backend, and each cycle calls
 * the current target under m_ioLock. The buffer list functions at the end work on float samples
 * and need no device.
 */
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/RunLoop.h"

namespace mtcoreaudio {

using namespace coreaudio;

namespace {

AudioObjectPropertyScope scopeOf(int direction) {
  return direction == kMTCoreAudioDeviceRecordDirection ? kAudioObjectPropertyScopeInput
                                                        : kAudioObjectPropertyScopeOutput;
}

// The channel goes in as the property's element; 0 addresses the device as a whole.
AudioObjectPropertyAddress channelProperty(AudioObjectPropertySelector selector, uint32_t channel, int direction) {
  return {selector, scopeOf(direction), channel};
}

// Any scope other than input counts as playback.
int directionOf(AudioObjectPropertyScope scope) {
  return scope == kAudioObjectPropertyScopeInput ? kMTCoreAudioDeviceRecordDirection
                                                 : kMTCoreAudioDevicePlaybackDirection;
}

// nullopt marks a failed read, as distinct from a text that is empty.
std::optional<std::string> readText(AudioDeviceID device, AudioObjectPropertySelector selector) {
  std::string text;
  if (AudioObjectGetPropertyData(device, {selector}, text) != noErr) return std::nullopt;
  return text;
}

// --- the hardware's delegate ---

struct Hardware {
  std::mutex lock;  // guards the delegate; a notice takes it to read the delegate
  std::weak_ptr<MTCoreAudioHardwareDelegate> delegate;
  // Guards the listening; never held by a notice, since removing the listener waits for a notice
  // in flight.
  std::mutex listenerLock;
  // Whether hardwareChanged is registered now, so that replacing one delegate by another doesn't
  // register it twice.
  bool listening = false;
};

Hardware& hardware() {
  static Hardware* h = new Hardware;  // listeners may still run while the process ends
  return *h;
}

constexpr AudioObjectPropertySelector kHardwareNotices[] = {kAudioHardwarePropertyDevices,
                                                            kAudioHardwarePropertyDefaultInputDevice,
                                                            kAudioHardwarePropertyDefaultOutputDevice};

// Copies the delegate under the lock and lets go before posting, then posts one block per changed
// property. The delegate is held weakly in the block and locked only on the main run loop, so one
// that has gone by then is skipped.
OSStatus hardwareChanged(AudioObjectID, uint32_t count, const AudioObjectPropertyAddress* addresses, void*) {
  std::weak_ptr<MTCoreAudioHardwareDelegate> delegate;
  {
    std::lock_guard guard(hardware().lock);
    delegate = hardware().delegate;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const AudioObjectPropertySelector selector = addresses[i].mSelector;
    foundation::RunLoop::main().perform([delegate, selector] {
      auto d = delegate.lock();
      if (!d) return;
      if (selector == kAudioHardwarePropertyDevices) d->audioHardwareDeviceListDidChange();
      else if (selector == kAudioHardwarePropertyDefaultInputDevice) d->audioHardwareDefaultInputDeviceDidChange();
      else if (selector == kAudioHardwarePropertyDefaultOutputDevice) d->audioHardwareDefaultOutputDeviceDidChange();
    });
  }
  return noErr;
}

// --- a device's delegate ---

constexpr AudioObjectPropertySelector kDeviceNotices[] = {
    kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyMute, kAudioDevicePropertyNominalSampleRate,
    kAudioDevicePropertyStreams, kAudioDevicePropertyStreamConfiguration};

// Wildcards let one registration per property cover both directions and all channels. Removal has
// to pass the same address, so both go through here.
AudioObjectPropertyAddress everywhere(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard};
}

}  // namespace

// The client data of a device's listeners. It holds the device weakly so that listening doesn't
// keep the device alive. It must outlive its registrations, because changed() reads it through a
// bare pointer.
struct MTCoreAudioDevice::Listening {
  std::weak_ptr<MTCoreAudioDevice> device;
  std::weak_ptr<MTCoreAudioDeviceDelegate> delegate;

  static OSStatus changed(AudioObjectID, uint32_t count, const AudioObjectPropertyAddress* addresses,
                          void* clientData) {
    auto* self = static_cast<Listening*>(clientData);
    for (uint32_t i = 0; i < count; ++i) {
      // Everything is captured by value: by the time the block runs, the address array and this
      // Listening may both be gone.
      foundation::RunLoop::main().perform([device = self->device, delegate = self->delegate, a = addresses[i]] {
        // Holding both for the length of the block keeps the device and the delegate alive during
        // the call.
        auto dev = device.lock();
        auto d = delegate.lock();
        if (!dev || !d) return;
        switch (a.mSelector) {
          case kAudioDevicePropertyVolumeScalar: d->audioDeviceVolumeDidChange(*dev, a.mElement, directionOf(a.mScope)); break;
          case kAudioDevicePropertyMute: d->audioDeviceMuteDidChange(*dev, a.mElement, directionOf(a.mScope)); break;
          case kAudioDevicePropertyNominalSampleRate: d->audioDeviceNominalSampleRateDidChange(*dev); break;
          case kAudioDevicePropertyStreams: d->audioDeviceStreamsListDidChange(*dev); break;
          case kAudioDevicePropertyStreamConfiguration:
            d->audioDeviceChannelsByStreamDidChange(*dev, directionOf(a.mScope));
            break;
          default: break;
        }
      });
    }
    return noErr;
  }
};

// --- the hardware ---

void MTCoreAudioDevice::setDelegate(std::weak_ptr<MTCoreAudioHardwareDelegate> delegate) {
  Hardware& h = hardware();
  // Held to the end, so two callers can't interleave their adding and removing and leave
  // `listening` wrong.
  std::lock_guard registration(h.listenerLock);
  {
    // This lock is released before any listener is removed: the removal waits for a running
    // notice, and that notice may be waiting for this same lock.
    std::lock_guard guard(h.lock);
    h.delegate = delegate;
  }
  // An expired pointer means stop listening. Swapping one live delegate for another leaves the
  // listeners registered. A delegate that dies later doesn't remove them; its notices just find
  // nobody.
  const bool listen = !delegate.expired();
  if (listen == h.listening) return;
  for (AudioObjectPropertySelector selector : kHardwareNotices) {
    const AudioObjectPropertyAddress address{selector};
    if (listen) AudioObjectAddPropertyListener(kAudioObjectSystemObject, address, hardwareChanged, nullptr);
    else AudioObjectRemovePropertyListener(kAudioObjectSystemObject, address, hardwareChanged, nullptr);
  }
  h.listening = listen;
}

std::vector<std::shared_ptr<MTCoreAudioDevice>> MTCoreAudioDevice::allDevices() {
  std::vector<AudioObjectID> ids;
  std::vector<std::shared_ptr<MTCoreAudioDevice>> devices;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices}, ids) != noErr)
    return devices;
  for (AudioObjectID id : ids) devices.push_back(deviceWithID(id));
  return devices;
}

// Each call makes a new object, so two objects for the same id have separate delegates, targets
// and running states. They are made as shared pointers because the device's setDelegate() relies
// on weak_from_this(). The unknown id gives null, which is also how a missing default device
// shows.
std::shared_ptr<MTCoreAudioDevice> MTCoreAudioDevice::deviceWithID(AudioDeviceID device) {
  if (device == kAudioObjectUnknown) return nullptr;
  return std::shared_ptr<MTCoreAudioDevice>(new MTCoreAudioDevice(device));
}

std::shared_ptr<MTCoreAudioDevice> MTCoreAudioDevice::deviceWithUID(const std::string& uid) {
  // A device whose unique id can't be read gives nullopt, which never equals the text, so it is
  // passed over.
  for (auto& device : allDevices())
    if (device->deviceUID() == uid) return device;
  return nullptr;
}

std::shared_ptr<MTCoreAudioDevice> MTCoreAudioDevice::defaultInputDevice() {
  uint32_t id = 0;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultInputDevice}, id) != noErr)
    return nullptr;
  return deviceWithID(id);
}

std::shared_ptr<MTCoreAudioDevice> MTCoreAudioDevice::defaultOutputDevice() {
  uint32_t id = 0;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice}, id) != noErr)
    return nullptr;
  return deviceWithID(id);
}

MTCoreAudioDevice::MTCoreAudioDevice(AudioDeviceID device) : m_device(device) {}

// The backend holds `this` as the context of ioProc(), and the listeners hold m_listening, so both
// are withdrawn before the members are destroyed. The empty delegate makes setDelegate() return
// before it would use weak_from_this().
MTCoreAudioDevice::~MTCoreAudioDevice() {
  deviceStop();
  setDelegate(std::weak_ptr<MTCoreAudioDeviceDelegate>());
}

// --- the device ---

std::optional<std::string> MTCoreAudioDevice::deviceUID() const { return readText(m_device, kAudioDevicePropertyDeviceUID); }

std::optional<std::string> MTCoreAudioDevice::deviceName() const {
  return readText(m_device, kAudioDevicePropertyDeviceName);
}

uint32_t MTCoreAudioDevice::channelsForDirection(int direction) const {
  return deviceChannelCount(m_device, direction == kMTCoreAudioDeviceRecordDirection);
}

// Each control is read first, and only one that exists is asked whether it can be set. A control
// the channel lacks leaves its fields at their defaults, so a partly filled result is normal and
// not an error.
MTCoreAudioVolumeInfo MTCoreAudioDevice::volumeInfoForChannel(uint32_t channel, int direction) const {
  MTCoreAudioVolumeInfo info;
  const auto volume = channelProperty(kAudioDevicePropertyVolumeScalar, channel, direction);
  info.hasVolume = AudioObjectGetPropertyData(m_device, volume, info.theVolume) == noErr;
  if (info.hasVolume) AudioObjectIsPropertySettable(m_device, volume, info.canSetVolume);
  uint32_t flag = 0;
  const auto mute = channelProperty(kAudioDevicePropertyMute, channel, direction);
  if (AudioObjectGetPropertyData(m_device, mute, flag) == noErr) {
    info.isMuted = flag != 0;
    AudioObjectIsPropertySettable(m_device, mute, info.canMute);
  }
  const auto thru = channelProperty(kAudioDevicePropertyPlayThru, channel, direction);
  if (AudioObjectGetPropertyData(m_device, thru, flag) == noErr) {
    info.playThruState = flag != 0;
    AudioObjectIsPropertySettable(m_device, thru, info.canPlayThru);
  }
  return info;
}

bool MTCoreAudioDevice::setVolume(float volume, uint32_t channel, int direction) {
  return AudioObjectSetPropertyData(m_device, channelProperty(kAudioDevicePropertyVolumeScalar, channel, direction),
                                    volume) == noErr;
}

bool MTCoreAudioDevice::setMute(bool mute, uint32_t channel, int direction) {
  // The property is a 32-bit number, so the bool is converted to a uint32_t of 0 or 1.
  return AudioObjectSetPropertyData(m_device, channelProperty(kAudioDevicePropertyMute, channel, direction),
                                    uint32_t(mute ? 1 : 0)) == noErr;
}

// The device knows its sources by id, so the name of each is looked up until one matches, and that
// id is then set. Sources whose name can't be read are skipped. False means that the list couldn't
// be read, no source has the name, or the device refused the change.
bool MTCoreAudioDevice::setDataSource(const std::string& name, int direction) {
  std::vector<AudioObjectID> sources;
  if (AudioObjectGetPropertyData(m_device, channelProperty(kAudioDevicePropertyDataSources, 0, direction), sources) !=
      noErr)
    return false;
  for (uint32_t source : sources) {
    std::string sourceName;
    if (AudioObjectGetPropertyData(m_device,
                                   channelProperty(kAudioDevicePropertyDataSourceNameForIDCFString, 0, direction),
                                   source, sourceName) != noErr ||
        sourceName != name)
      continue;
    return AudioObjectSetPropertyData(m_device, channelProperty(kAudioDevicePropertyDataSource, 0, direction),
                                      source) == noErr;
  }
  return false;
}

double MTCoreAudioDevice::nominalSampleRate() const {
  double rate = 0;
  // The status is ignored: a failed read leaves 0, which callers have to take as unknown.
  AudioObjectGetPropertyData(m_device, {kAudioDevicePropertyNominalSampleRate}, rate);
  return rate;
}

// Gives the device's present buffer frame size, or 0 when it can't be read.
uint32_t MTCoreAudioDevice::deviceMaxVariableBufferSizeInFrames() const {
  uint32_t frames = 0;
  AudioObjectGetPropertyData(m_device, {kAudioDevicePropertyBufferFrameSize}, frames);
  return frames;
}

// Makes one stream per buffer of the direction's configuration, as wide as that buffer. A failed
// read gives no streams.
std::vector<MTCoreAudioStream> MTCoreAudioDevice::streamsForDirection(int direction) const {
  std::vector<MTCoreAudioStream> streams;
  AudioBufferList configuration;
  if (AudioObjectGetPropertyData(
          m_device, channelProperty(kAudioDevicePropertyStreamConfiguration, 0, direction), configuration) != noErr)
    return streams;
  for (uint32_t i = 0; i < configuration.mNumberBuffers; ++i)
    streams.emplace_back(m_device, direction, configuration.mBuffers[i].mNumberChannels);
  return streams;
}

MTCoreAudioStreamDescription MTCoreAudioStream::streamDescriptionForSide(int /*side*/) const {
  AudioStreamBasicDescription format;
  if (AudioObjectGetPropertyData(m_device, channelProperty(kAudioDevicePropertyStreamFormat, 0, m_direction),
                                 format) == noErr) {
    // The device's format, as wide as this stream.
    const uint32_t bytesPerSample = format.mChannelsPerFrame ? format.mBytesPerFrame / format.mChannelsPerFrame : 0;
    // Has to follow the division above, which needs the device's own channel count.
    format.mChannelsPerFrame = m_channels;
    // Interleaved frames shrink with the stream: a stereo float device has 8 bytes per frame, so 4
    // per sample, and a one-channel stream gets 4 bytes per frame. In a non-interleaved format the
    // bytes per frame already describe a single channel and stay as they are.
    if (!(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved)) {
      format.mBytesPerFrame = bytesPerSample * m_channels;
      format.mBytesPerPacket = format.mBytesPerFrame * format.mFramesPerPacket;
    }
  }
  return MTCoreAudioStreamDescription(format);
}

// Asks for packed little-endian 32-bit float PCM. Sample rate, channel count and interleaving play
// no part.
bool MTCoreAudioStreamDescription::isCanonicalFormat() const {
  const uint32_t flags = m_description.mFormatFlags;
  return m_description.mFormatID == kAudioFormatLinearPCM && (flags & kAudioFormatFlagIsFloat) &&
         (flags & kAudioFormatFlagIsPacked) && !(flags & kAudioFormatFlagIsBigEndian) &&
         m_description.mBitsPerChannel == 32;
}

void MTCoreAudioDevice::setDelegate(std::weak_ptr<MTCoreAudioDeviceDelegate> delegate) {
  // The old listeners go first, with the same address and client data they were added with. Only
  // after that may m_listening be freed, since a notice could otherwise still read it.
  if (m_listening) {
    for (AudioObjectPropertySelector selector : kDeviceNotices)
      AudioObjectRemovePropertyListener(m_device, everywhere(selector), Listening::changed, m_listening.get());
    m_listening.reset();
  }
  if (delegate.expired()) return;
  // weak_from_this() is empty unless a shared pointer owns the device, and then every notice would
  // be dropped.
  m_listening = std::make_unique<Listening>(Listening{weak_from_this(), std::move(delegate)});
  for (AudioObjectPropertySelector selector : kDeviceNotices)
    AudioObjectAddPropertyListener(m_device, everywhere(selector), Listening::changed, m_listening.get());
}

// --- I/O ---

void MTCoreAudioDevice::setIOTarget(IOTarget target, void* clientData) {
  // Target and client data change together under the lock, so a cycle can't pair a new target with
  // old data. ioProc() holds the lock while it calls the target, so a call from another thread
  // waits for that cycle and, once it returns, the old target is no longer called.
  std::lock_guard guard(m_ioLock);
  m_ioTarget = std::move(target);
  m_ioClientData = clientData;
}

// Only keeps ioProc() from calling the target; the backend's I/O goes on running, so resuming
// needs no new start.
void MTCoreAudioDevice::setDevicePaused(bool paused) {
  std::lock_guard guard(m_ioLock);
  m_paused = paused;
}

bool MTCoreAudioDevice::isRunning() const {
  std::lock_guard guard(m_ioLock);
  return m_running;
}

void MTCoreAudioDevice::ioProc(void* context, const AudioTimeStamp& now, uint32_t, const AudioBufferList* input,
                               AudioBufferList* output) {
  auto* self = static_cast<MTCoreAudioDevice*>(context);
  // Never wait on the I/O thread: a cycle that meets a change of the target stays silent.
  std::unique_lock guard(self->m_ioLock, std::try_to_lock);
  if (!guard.owns_lock() || self->m_paused || !self->m_ioTarget) return;
  // The same time stamp serves as the current, the input and the output time. The lock stays held
  // during this call, so a slow target also holds up setIOTarget() and setDevicePaused().
  self->m_ioTarget(*self, now, input, now, output, now, self->m_ioClientData);
}

bool MTCoreAudioDevice::deviceStart() {
  auto backend = installedBackend();
  if (!backend) return false;
  // Held across startIO(), so two callers can't both start the device. Cycles that arrive before
  // it is released fail the try-lock in ioProc() and skip the target.
  std::lock_guard guard(m_ioLock);
  if (m_running) return true;
  // Only directions that have channels are opened. m_running is set after startIO() succeeds, so a
  // failed start can be tried again.
  const bool input = channelsForDirection(kMTCoreAudioDeviceRecordDirection) > 0;
  const bool output = channelsForDirection(kMTCoreAudioDevicePlaybackDirection) > 0;
  if (backend->startIO(m_device, input, output, &MTCoreAudioDevice::ioProc, this, m_ioHandle) != noErr) return false;
  m_running = true;
  return true;
}

void MTCoreAudioDevice::deviceStop() {
  uint64_t handle = 0;
  {
    // Clearing the flag together with taking the handle lets only one caller stop a given start;
    // further calls return at once. stopIO() then runs without the lock, so it doesn't hold up the
    // setters or isRunning().
    std::lock_guard guard(m_ioLock);
    if (!m_running) return;
    m_running = false;
    handle = m_ioHandle;
  }
  if (auto backend = installedBackend()) backend->stopIO(handle);
}

// --- buffer lists ---

AudioBufferList* MTAudioBufferListNew(uint32_t channels, uint32_t frames, bool interleaved) {
  // Interleaved lists have one buffer with all channels, others one buffer per channel. Two
  // channels of 512 frames make one buffer of 4096 bytes or two of 2048. Zero channels or frames,
  // or more buffers than a list can hold, give null.
  const uint32_t buffers = interleaved ? 1 : channels;
  if (channels == 0 || frames == 0 || buffers > AudioBufferList::kMaxBuffers) return nullptr;
  auto* list = new AudioBufferList;
  list->mNumberBuffers = buffers;
  const uint32_t perBuffer = interleaved ? channels : 1;
  for (uint32_t i = 0; i < buffers; ++i) {
    AudioBuffer& b = list->mBuffers[i];
    b.mNumberChannels = perBuffer;
    b.mDataByteSize = uint32_t(frames * perBuffer * sizeof(float));
    // Zeroed memory is silence in float samples. It comes from calloc(), so
    // MTAudioBufferListDispose() must release it with free(), and the list itself with delete.
    b.mData = std::calloc(size_t(frames) * perBuffer, sizeof(float));
  }
  return list;
}

void MTAudioBufferListDispose(AudioBufferList* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->mNumberBuffers; ++i) std::free(list->mBuffers[i].mData);
  delete list;
}

uint32_t MTAudioBufferListChannelCount(const AudioBufferList* list) {
  uint32_t channels = 0;
  if (list)
    for (uint32_t i = 0; i < list->mNumberBuffers; ++i) channels += list->mBuffers[i].mNumberChannels;
  return channels;
}

// Takes the shortest buffer, so each channel has at least that many frames. A buffer of 4096 bytes
// with 2 channels holds 4096 / 8 = 512. A buffer without channels makes the whole result 0.
uint32_t MTAudioBufferListFrameCount(const AudioBufferList* list) {
  if (!list || list->mNumberBuffers == 0) return 0;
  uint32_t frames = UINT32_MAX;
  for (uint32_t i = 0; i < list->mNumberBuffers; ++i) {
    const AudioBuffer& b = list->mBuffers[i];
    frames = std::min<uint32_t>(frames, b.mNumberChannels ? b.mDataByteSize / uint32_t(sizeof(float) * b.mNumberChannels) : 0);
  }
  return frames;
}

namespace {
// Where channel `channel` of a list starts, and the distance between its samples.
float* channelAt(const AudioBufferList* list, uint32_t channel, uint32_t& stride) {
  // Counts channels across the buffers: with buffers of 2 and 1 channels, channel 2 becomes
  // channel 0 of the second, with stride 1. Null when the list has fewer channels.
  for (uint32_t i = 0; i < list->mNumberBuffers; ++i) {
    const AudioBuffer& b = list->mBuffers[i];
    if (channel < b.mNumberChannels) {
      stride = b.mNumberChannels;
      return static_cast<float*>(b.mData) + channel;
    }
    channel -= b.mNumberChannels;
  }
  return nullptr;
}
}  // namespace

// Copies channel by channel, each side with its own stride, so interleaved and separate layouts
// can be mixed. Offsets and the result are in frames. Channels that only the destination has are
// left untouched.
uint32_t MTAudioBufferListCopy(const AudioBufferList* source, uint32_t sourceOffset, AudioBufferList* destination,
                               uint32_t destinationOffset, uint32_t frames) {
  if (!source || !destination) return 0;
  const uint32_t sourceFrames = MTAudioBufferListFrameCount(source);
  const uint32_t destinationFrames = MTAudioBufferListFrameCount(destination);
  // Must come before the subtractions below, which are unsigned and would wrap for an offset past
  // the end.
  if (sourceOffset >= sourceFrames || destinationOffset >= destinationFrames) return 0;
  frames = std::min({frames, sourceFrames - sourceOffset, destinationFrames - destinationOffset});
  const uint32_t channels = std::min(MTAudioBufferListChannelCount(source), MTAudioBufferListChannelCount(destination));
  for (uint32_t c = 0; c < channels; ++c) {
    uint32_t from = 0, to = 0;
    const float* in = channelAt(source, c, from);
    float* out = channelAt(destination, c, to);
    if (!in || !out) continue;
    // From interleaved stereo to separate buffers the strides are 2 and 1, so source frame 10 is
    // read at index 20 from the channel's first sample. Widening to size_t keeps the product from
    // overflowing 32 bits.
    for (uint32_t f = 0; f < frames; ++f) out[size_t(destinationOffset + f) * to] = in[size_t(sourceOffset + f) * from];
  }
  return frames;
}

}  // namespace mtcoreaudio
