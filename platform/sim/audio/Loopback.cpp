#include "platform/sim/audio/Loopback.h"

#include <algorithm>

namespace sim {

RingLoopback::RingLoopback(uint32_t outputChannels, uint32_t capacityFrames)
    : m_channels(std::max<uint32_t>(outputChannels, 1)),
      m_capacity(std::max<uint32_t>(capacityFrames, 1)),
      m_ring(size_t(m_capacity) * m_channels, 0.0f) {}

void RingLoopback::write(const float* frames, uint32_t count, uint32_t channels) {
  const uint64_t w = m_written.load(std::memory_order_relaxed);
  const uint64_t r = m_read.load(std::memory_order_acquire);
  const uint64_t room = m_capacity - (w - r);
  const uint32_t n = uint32_t(std::min<uint64_t>(count, room));
  for (uint32_t f = 0; f < n; ++f) {
    float* slot = &m_ring[size_t((w + f) % m_capacity) * m_channels];
    for (uint32_t c = 0; c < m_channels; ++c) slot[c] = c < channels ? frames[size_t(f) * channels + c] : 0.0f;
  }
  m_written.store(w + n, std::memory_order_release);
}

uint32_t RingLoopback::read(float* frames, uint32_t count, uint32_t channels) {
  const uint64_t r = m_read.load(std::memory_order_relaxed);
  const uint64_t available = m_written.load(std::memory_order_acquire) - r;
  if (!m_primed) {
    if (available < 2ull * count) return 0;
    m_primed = true;
  }
  const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
  if (n < count) m_primed = false;  // underrun: wait for the writer to get ahead again
  for (uint32_t f = 0; f < n; ++f) {
    const float* slot = &m_ring[size_t((r + f) % m_capacity) * m_channels];
    for (uint32_t c = 0; c < channels; ++c) frames[size_t(f) * channels + c] = slot[c % m_channels];
  }
  m_read.store(r + n, std::memory_order_release);
  return n;
}

}  // namespace sim
