// The path from a virtual device's output back to its input. Kept behind this interface so that
// a ring shared between processes can take the place of the in-process one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class Loopback {
 public:
  virtual ~Loopback() = default;
  // Hands one cycle of output over (interleaved float, `channels` wide). Frames that do not fit
  // are dropped. Never blocks, never allocates.
  virtual void write(const float* frames, uint32_t count, uint32_t channels) = 0;
  // Fills up to `count` frames of input (interleaved, `channels` wide, channel i taken from output
  // channel i modulo the output's width); returns how many frames came from the output.
  virtual uint32_t read(float* frames, uint32_t count, uint32_t channels) = 0;
};

// One writer thread, one reader thread, within the process. The reader waits for two cycles to
// be queued after an underrun, so a writer and a reader on different threads with the same period
// pass the audio on without gaps (at one to two cycles of latency).
class RingLoopback : public Loopback {
 public:
  RingLoopback(uint32_t outputChannels, uint32_t capacityFrames);
  void write(const float* frames, uint32_t count, uint32_t channels) override;
  uint32_t read(float* frames, uint32_t count, uint32_t channels) override;

 private:
  const uint32_t m_channels;
  const uint64_t m_capacity;  // frames
  std::vector<float> m_ring;
  std::atomic<uint64_t> m_written{0}, m_read{0};
  bool m_primed = false;  // reader side only
};

}  // namespace sim
