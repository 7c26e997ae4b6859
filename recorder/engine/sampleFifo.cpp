#include "recorder/engine/sampleFifo.h"

#include <algorithm>
#include <mutex>

namespace recorder {

namespace {

// The storage of the last FIFO that went and its size in samples, for the next FIFO of that size.
struct spareStorage {
  std::mutex lock;
  std::unique_ptr<int32_t[]> samples;
  size_t count = 0;
};

// Never destroyed: a FIFO may still go while the process exits.
spareStorage& spare() {
  static auto* kept = new spareStorage;
  return *kept;
}

}  // namespace

sampleFifo::~sampleFifo() {
  if (!m_samples) return;
  spareStorage& kept = spare();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (kept.samples) return;
  kept.samples = std::move(m_samples);
  kept.count = size_t(m_channels) * m_capacity;
}

void sampleFifo::allocate(uint32_t channels, uint32_t capacityFrames) {
  const size_t samples = size_t(channels) * capacityFrames;
  const size_t had = m_samples ? size_t(m_channels) * m_capacity : 0;
  m_channels = channels;
  m_capacity = capacityFrames;
  if (had != samples) {
    m_samples.reset();
    spareStorage& kept = spare();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.samples && kept.count == samples) {
      // Its pages are mapped already.
      m_samples = std::move(kept.samples);
      kept.count = 0;
    }
  }
  if (!m_samples) {
    // Every sample is written before it is read, so the storage is not cleared (seconds of
    // audio, at each recording's start); one sample in every 4 KB is written here instead, so
    // that each page is mapped before the producer's thread comes to it. The fuzzing build leaves
    // the pages to the producer: its recordings last a fraction of the FIFO, and mapping all of
    // it took most of their start.
    m_samples = std::make_unique_for_overwrite<int32_t[]>(samples);
#ifndef KAVRO_FUZZ_LEAN_BUFFERS
    constexpr size_t kPageSamples = 4096 / sizeof(int32_t);
    for (size_t i = 0; i < samples; i += kPageSamples) m_samples[i] = 0;
#endif
  }
  reset();
}

void sampleFifo::reset() {
  m_written.store(0, std::memory_order_relaxed);
  m_read.store(0, std::memory_order_relaxed);
}

uint32_t sampleFifo::readable() const {
  return static_cast<uint32_t>(m_written.load(std::memory_order_acquire) -
                               m_read.load(std::memory_order_relaxed));
}

uint32_t sampleFifo::writable() const {
  return m_capacity - static_cast<uint32_t>(m_written.load(std::memory_order_relaxed) -
                                            m_read.load(std::memory_order_acquire));
}

void sampleFifo::addTo(int64_t* accumulator, uint32_t frames) {
  const uint64_t r = m_read.load(std::memory_order_relaxed);
  uint32_t pos = static_cast<uint32_t>(r % m_capacity);
  uint32_t left = frames;
  while (left > 0) {
    const uint32_t run = std::min(left, m_capacity - pos);
    const int32_t* src = &m_samples[size_t(pos) * m_channels];
    const size_t count = size_t(run) * m_channels;
    for (size_t i = 0; i < count; ++i) accumulator[i] += src[i];
    accumulator += count;
    left -= run;
    pos = 0;
  }
  m_read.store(r + frames, std::memory_order_release);
}

}  // namespace recorder
