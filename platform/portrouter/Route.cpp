#include "platform/portrouter/Route.h"

#include <algorithm>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/coreaudio/AudioHardware.h"

namespace portrouter {

using namespace coreaudio;

namespace {

constexpr AudioComponentDescription kHALOutput{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                               kAudioUnitManufacturer_Apple, 0, 0};

uint32_t frameSize(AudioDeviceID device, AudioObjectPropertyScope scope) {
  uint32_t frames = 512;
  AudioObjectGetPropertyData(device, {kAudioDevicePropertyBufferFrameSize, scope, 0}, frames);
  return std::max<uint32_t>(frames, 1);
}

}  // namespace

OSStatus Route::start(AudioDeviceID from, AudioDeviceID to) {
  stop();
  if (from == to) return kAudio_ParamError;  // a device fed with its own sound would only howl
  if (auto backend = installedBackend(); backend && backend->canConnectDevices())
    return backend->connectDevices(from, to, m_connection);
  AudioStreamBasicDescription source;
  if (OSStatus rc = AudioObjectGetPropertyData(from, {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput, 0},
                                               source);
      rc != noErr)
    return rc == kAudioHardwareBadObjectError ? kAudioHardwareBadDeviceError : rc;
  if (deviceChannelCount(to, false) == 0) return kAudioHardwareBadDeviceError;
  // The ring carries the source's rate and channels as interleaved float; converting to the
  // destination is the playback unit's work.
  const AudioStreamBasicDescription format =
      makeLinearPCM(source.mSampleRate, std::max<uint32_t>(source.mChannelsPerFrame, 1), 32, true, true);
  m_channels = format.mChannelsPerFrame;
  m_capacity = std::max<uint64_t>(uint64_t(format.mSampleRate / 2), 4096);
  m_ring.assign(size_t(m_capacity) * m_channels, 0.0f);
  m_scratch.assign(size_t(frameSize(from, kAudioObjectPropertyScopeInput) * 2 + 256) * m_channels, 0.0f);
  m_written = 0;
  m_read = 0;
  m_primed = false;

  std::unique_ptr<AudioUnit> capture, playback;
  OSStatus rc = AudioUnit::open(kHALOutput, capture);
  if (rc == noErr) rc = AudioUnit::open(kHALOutput, playback);
  if (rc != noErr) return rc;
  rc = capture->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  if (rc == noErr) rc = capture->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  if (rc == noErr) rc = capture->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, from);
  if (rc == noErr) rc = capture->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, format);
  if (rc == noErr)
    rc = capture->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                              AURenderCallbackStruct{&Route::captured, this});
  if (rc == noErr) rc = playback->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, to);
  if (rc == noErr) rc = playback->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format);
  if (rc == noErr)
    rc = playback->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                               AURenderCallbackStruct{&Route::render, this});
  if (rc == noErr) rc = AudioUnitInitialize(capture.get());
  if (rc == noErr) rc = AudioUnitInitialize(playback.get());
  m_capture = std::move(capture);
  if (rc == noErr) rc = AudioOutputUnitStart(m_capture.get());
  if (rc == noErr) {
    m_playback = std::move(playback);
    rc = AudioOutputUnitStart(m_playback.get());
  }
  if (rc != noErr) stop();
  return rc;
}

OSStatus Route::stop() {
  // Stopped before they are disposed: stopping waits for a cycle in progress, which still uses
  // the unit through its member.
  if (m_playback) AudioOutputUnitStop(m_playback.get());
  if (m_capture) AudioOutputUnitStop(m_capture.get());
  m_playback.reset();
  m_capture.reset();
  m_connection.reset();
  return noErr;
}

OSStatus Route::captured(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, uint32_t bus,
                         uint32_t frames, AudioBufferList*) {
  auto& route = *static_cast<Route*>(self);
  frames = std::min<uint32_t>(frames, uint32_t(route.m_scratch.size() / route.m_channels));
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = AudioBuffer{route.m_channels, uint32_t(frames * route.m_channels * sizeof(float)),
                                 route.m_scratch.data()};
  OSStatus rc = AudioUnitRender(route.m_capture.get(), flags, time, bus, frames, &list);
  if (rc == noErr) route.push(route.m_scratch.data(), frames);
  return rc;
}

OSStatus Route::render(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                       AudioBufferList* io) {
  auto& route = *static_cast<Route*>(self);
  auto* out = static_cast<float*>(io->mBuffers[0].mData);
  const uint32_t got = route.pull(out, frames);
  std::fill(out + size_t(got) * route.m_channels, out + size_t(frames) * route.m_channels, 0.0f);
  return noErr;
}

void Route::push(const float* frames, uint32_t count) {
  const uint64_t w = m_written.load(std::memory_order_relaxed);
  const uint64_t room = m_capacity - (w - m_read.load(std::memory_order_acquire));
  const uint32_t n = uint32_t(std::min<uint64_t>(count, room));  // what does not fit is dropped
  for (uint32_t f = 0; f < n; ++f)
    std::copy_n(frames + size_t(f) * m_channels, m_channels, &m_ring[size_t((w + f) % m_capacity) * m_channels]);
  m_written.store(w + n, std::memory_order_release);
}

// After an underrun the playback waits until two requests are queued, so that two devices with
// different periods pass the sound on without gaps; a backlog over half the ring is skipped.
uint32_t Route::pull(float* frames, uint32_t count) {
  uint64_t r = m_read.load(std::memory_order_relaxed);
  const uint64_t w = m_written.load(std::memory_order_acquire);
  if (w - r > m_capacity / 2) r = w - std::min<uint64_t>(w - r, 2ull * count);
  const uint64_t available = w - r;
  if (!m_primed) {
    if (available < 2ull * count) {
      m_read.store(r, std::memory_order_release);
      return 0;
    }
    m_primed = true;
  }
  const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
  if (n < count) m_primed = false;
  for (uint32_t f = 0; f < n; ++f)
    std::copy_n(&m_ring[size_t((r + f) % m_capacity) * m_channels], m_channels, frames + size_t(f) * m_channels);
  m_read.store(r + n, std::memory_order_release);
  return n;
}

}  // namespace portrouter
