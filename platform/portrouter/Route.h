// One route: a capture unit on one device hands what it hears, through a ring, to a playback unit
// on another device. The ring holds the source's own format; the playback unit converts it to the
// destination's. Both callbacks run on their devices' I/O threads, allocate nothing and take no
// lock: the ring is single-producer, single-consumer with atomic indices.
// Where the audio system connects devices itself (PipeWire links ports), the route is that
// connection instead, and it ends when either device goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/coreaudio/CoreAudioTypes.h"

namespace portrouter {

class Route {
 public:
  Route() = default;
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;
  ~Route() { stop(); }

  // Stops whatever runs, then moves `from`'s input to `to`'s output.
  coreaudio::OSStatus start(coreaudio::AudioDeviceID from, coreaudio::AudioDeviceID to);
  coreaudio::OSStatus stop();
  bool isRunning() const { return m_playback != nullptr || (m_connection && m_connection->isAlive()); }

 private:
  static coreaudio::OSStatus captured(void* self, coreaudio::AudioUnitRenderActionFlags* flags,
                                      const coreaudio::AudioTimeStamp* time, uint32_t bus, uint32_t frames,
                                      coreaudio::AudioBufferList* unused);
  static coreaudio::OSStatus render(void* self, coreaudio::AudioUnitRenderActionFlags* flags,
                                    const coreaudio::AudioTimeStamp* time, uint32_t bus, uint32_t frames,
                                    coreaudio::AudioBufferList* io);
  void push(const float* frames, uint32_t count);
  uint32_t pull(float* frames, uint32_t count);

  std::unique_ptr<coreaudio::AudioUnit> m_capture, m_playback;
  std::unique_ptr<coreaudio::DeviceConnection> m_connection;
  uint32_t m_channels = 1;
  std::vector<float> m_scratch;  // one capture cycle
  std::vector<float> m_ring;
  uint64_t m_capacity = 1;  // frames
  std::atomic<uint64_t> m_written{0}, m_read{0};
  bool m_primed = false;  // playback side only
};

}  // namespace portrouter
