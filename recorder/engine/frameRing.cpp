#include "recorder/engine/frameRing.h"

#include <algorithm>
#include <cstring>

namespace recorder {

void frameRing::allocate(const coreaudio::AudioStreamBasicDescription& format, uint32_t capacityFrames) {
  const bool interleaved = (format.mFormatFlags & coreaudio::kAudioFormatFlagIsNonInterleaved) == 0;
  const uint32_t buffers = interleaved ? 1 : format.mChannelsPerFrame;
  m_bytesPerFrame = format.mBytesPerFrame;
  m_capacity = capacityFrames;
  m_buffers.clear();
  for (uint32_t b = 0; b < buffers; ++b)
    m_buffers.push_back(std::make_unique_for_overwrite<uint8_t[]>(size_t(capacityFrames) * m_bytesPerFrame));
  reset();
}

void frameRing::reset() {
  m_written.store(0);
  m_read.store(0);
}

uint32_t frameRing::readable() const {
  return uint32_t(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

uint32_t frameRing::writable() const { return m_capacity - readable(); }

uint32_t frameRing::write(const coreaudio::AudioBufferList& from, uint32_t frames) {
  const uint64_t w = m_written.load(std::memory_order_relaxed);
  const uint64_t r = m_read.load(std::memory_order_acquire);
  const uint32_t n = std::min<uint32_t>(frames, m_capacity - uint32_t(w - r));
  if (n == 0) return 0;
  const uint32_t at = uint32_t(w % m_capacity);
  const uint32_t first = std::min(n, m_capacity - at);
  for (size_t b = 0; b < m_buffers.size() && b < from.mNumberBuffers; ++b) {
    const auto* src = static_cast<const uint8_t*>(from.mBuffers[b].mData);
    uint8_t* dst = m_buffers[b].get();
    std::memcpy(dst + size_t(at) * m_bytesPerFrame, src, size_t(first) * m_bytesPerFrame);
    std::memcpy(dst, src + size_t(first) * m_bytesPerFrame, size_t(n - first) * m_bytesPerFrame);
  }
  m_written.store(w + n, std::memory_order_release);
  return n;
}

uint32_t frameRing::read(coreaudio::AudioBufferList& to, uint32_t frames) {
  const uint64_t r = m_read.load(std::memory_order_relaxed);
  const uint64_t w = m_written.load(std::memory_order_acquire);
  const uint32_t n = std::min<uint32_t>(frames, uint32_t(w - r));
  if (n == 0) return 0;
  const uint32_t at = uint32_t(r % m_capacity);
  const uint32_t first = std::min(n, m_capacity - at);
  for (size_t b = 0; b < m_buffers.size() && b < to.mNumberBuffers; ++b) {
    auto* dst = static_cast<uint8_t*>(to.mBuffers[b].mData);
    const uint8_t* src = m_buffers[b].get();
    std::memcpy(dst, src + size_t(at) * m_bytesPerFrame, size_t(first) * m_bytesPerFrame);
    std::memcpy(dst + size_t(first) * m_bytesPerFrame, src, size_t(n - first) * m_bytesPerFrame);
  }
  m_read.store(r + n, std::memory_order_release);
  return n;
}

}  // namespace recorder
