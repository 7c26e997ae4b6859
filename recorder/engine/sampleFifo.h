// A bounded single-producer, single-consumer queue of frames, samples widened to 32-bit signed
// integers (unsigned 8-bit samples are stored with their 128 bias taken out), interleaved.
// The producer is a source's real-time thread, the consumer the writer thread; neither locks
// nor allocates. allocate() and reset() run while neither side is active.
//
// Each recording allocates its FIFOs afresh, seconds of audio each: the storage of a FIFO that
// goes is kept for the next FIFO of the same size (one at a time), so that a recording after
// another neither maps those pages again nor unmaps them at its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace recorder {

class sampleFifo {
 public:
  sampleFifo() = default;
  sampleFifo(const sampleFifo&) = delete;
  sampleFifo& operator=(const sampleFifo&) = delete;
  ~sampleFifo();

  void allocate(uint32_t channels, uint32_t capacityFrames);
  bool allocated() const { return m_samples != nullptr; }
  void reset();

  uint32_t channels() const { return m_channels; }
  uint32_t capacity() const { return m_capacity; }
  uint32_t readable() const;
  uint32_t writable() const;

  // Producer: appends up to `frames` frames, sampleAt(frame, channel) giving each sample;
  // returns how many frames fitted.
  template <class SampleAt>
  uint32_t push(uint32_t frames, SampleAt sampleAt);

  // Consumer: adds the next `frames` frames (at most readable()) into an interleaved
  // accumulator of the same channel count and removes them.
  void addTo(int64_t* accumulator, uint32_t frames);

 private:
  std::unique_ptr<int32_t[]> m_samples;
  uint32_t m_channels = 0;
  uint32_t m_capacity = 0;  // frames
  // Frame counters that only grow; the difference is the fill level.
  std::atomic<uint64_t> m_written{0};
  std::atomic<uint64_t> m_read{0};
};

template <class SampleAt>
uint32_t sampleFifo::push(uint32_t frames, SampleAt sampleAt) {
  const uint64_t w = m_written.load(std::memory_order_relaxed);
  const uint64_t r = m_read.load(std::memory_order_acquire);
  const uint32_t room = m_capacity - static_cast<uint32_t>(w - r);
  const uint32_t n = frames < room ? frames : room;
  uint32_t pos = static_cast<uint32_t>(w % m_capacity);
  int32_t* const samples = m_samples.get();
  const uint32_t channels = m_channels;
  for (uint32_t f = 0; f < n; ++f) {
    int32_t* frame = samples + size_t(pos) * channels;
    for (uint32_t c = 0; c < channels; ++c) frame[c] = sampleAt(f, c);
    if (++pos == m_capacity) pos = 0;
  }
  m_written.store(w + n, std::memory_order_release);
  return n;
}

}  // namespace recorder
