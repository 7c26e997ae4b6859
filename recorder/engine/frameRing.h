// A bounded single-producer, single-consumer queue of audio frames in one stream format (one
// buffer, or one per channel when the format is not interleaved), copied in and out as bytes.
// The producer is the playback unit's reading thread, the consumer its device's I/O thread;
// neither locks nor allocates. allocate() and reset() run while neither side is active.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

class frameRing {
 public:
  void allocate(const coreaudio::AudioStreamBasicDescription& format, uint32_t capacityFrames);
  void reset();

  uint32_t capacity() const { return m_capacity; }
  uint32_t readable() const;
  uint32_t writable() const;

  // Producer: appends up to `frames` frames of `from`; returns how many fitted.
  uint32_t write(const coreaudio::AudioBufferList& from, uint32_t frames);
  // Consumer: moves up to `frames` frames into the start of `to`'s buffers; returns how many.
  uint32_t read(coreaudio::AudioBufferList& to, uint32_t frames);

 private:
  // Not cleared: a frame is read only after it was written (half a second of audio, allocated at
  // every start of a playback).
  std::vector<std::unique_ptr<uint8_t[]>> m_buffers;
  uint32_t m_bytesPerFrame = 0;  // per buffer
  uint32_t m_capacity = 0;       // frames
  // Frame counters that only grow; the difference is the fill level.
  std::atomic<uint64_t> m_written{0};
  std::atomic<uint64_t> m_read{0};
};

}  // namespace recorder
