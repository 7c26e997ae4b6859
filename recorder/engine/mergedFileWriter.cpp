#include "recorder/engine/mergedFileWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/coreaudio/AudioConverter.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

using coreaudio::AudioBufferList;
using coreaudio::AudioStreamBasicDescription;

namespace {

constexpr foundation::Clock::duration kPoll = std::chrono::milliseconds(1);

uint32_t bytesPerSample(const AudioStreamBasicDescription& f) { return f.mBitsPerChannel / 8; }

// The widened value of one client-format sample; 8-bit samples are unsigned around 128.
int32_t widen(const uint8_t* p, uint32_t width) {
  switch (width) {
    case 1: return int32_t(*p) - 128;
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    default: { int32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

void narrow(int64_t v, uint8_t* p, uint32_t width) {
  switch (width) {
    case 1: *p = uint8_t(std::clamp<int64_t>(v, -128, 127) + 128); break;
    case 2: { int16_t s = int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); std::memcpy(p, &s, 2); break; }
    default: { int32_t s = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); std::memcpy(p, &s, 4); break; }
  }
}

}  // namespace

// Per-source state. Set up and retired under m_lock; in between the source's thread owns the
// converter and the FIFO's write side, the writer thread the FIFO's read side.
struct mergedFileWriter::sourceSlot {
  std::atomic<const audioSource*> key{nullptr};
  std::atomic<int> state{Free};
  std::unique_ptr<coreaudio::AudioConverter> converter;
  sampleFifo fifo;
  std::vector<std::vector<uint8_t>> blockBuffers;  // one converted block, one buffer per channel
  AudioBufferList block;
};

mergedFileWriter::mergedFileWriter(const AudioStreamBasicDescription& format) : clientFormat(format) {
  const uint32_t channels = clientFormat.mChannelsPerFrame;
  const uint32_t width = bytesPerSample(clientFormat);
  m_chunkFrames = bufferBytes / width;
  // Two seconds of audio per source, and never less than a few converted blocks.
  m_fifoFrames = std::max<uint32_t>(uint32_t(clientFormat.mSampleRate * 2), 4 * m_chunkFrames);
  for (auto& slot : m_slots) slot = std::make_unique<sourceSlot>();
  m_accumulator.resize(size_t(m_chunkFrames) * channels);
  m_mixBuffers.assign(channels, std::vector<uint8_t>(bufferBytes));
  m_mixList.mNumberBuffers = channels;
  for (uint32_t c = 0; c < channels; ++c) {
    m_mixList.mBuffers[c].mNumberChannels = 1;
    m_mixList.mBuffers[c].mData = m_mixBuffers[c].data();
  }
}

mergedFileWriter::~mergedFileWriter() {
  close();
}

void mergedFileWriter::setFailureHandler(std::function<void(int32_t)> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_failureHandler = std::move(handler);
}

mergedFileWriter::sourceSlot* mergedFileWriter::findActive(const audioSource* source) const {
  for (const auto& slot : m_slots)
    if (slot->key.load(std::memory_order_acquire) == source &&
        slot->state.load(std::memory_order_acquire) == Active)
      return slot.get();
  return nullptr;
}

int32_t mergedFileWriter::openSlot(audioSource* source, sourceSlot*& out) {
  out = nullptr;
  if (!source->streamFormat) return kNoDevice;
  sourceSlot* slot = nullptr;
  for (auto& s : m_slots)
    if (s->state.load() == Free) {
      slot = s.get();
      break;
    }
  if (slot == nullptr) return kAllocationFailed;
  const int32_t status = coreaudio::AudioConverter::create(*source->streamFormat, clientFormat, slot->converter);
  if (status != 0) return status;
  if (!slot->fifo.allocated()) {
    const uint32_t channels = clientFormat.mChannelsPerFrame;
    slot->fifo.allocate(channels, m_fifoFrames);
    slot->blockBuffers.assign(channels, std::vector<uint8_t>(bufferBytes));
    slot->block.mNumberBuffers = channels;
  }
  slot->fifo.reset();
  slot->key.store(source, std::memory_order_release);
  slot->state.store(Active, std::memory_order_release);
  out = slot;
  // The writer thread starts with the first source, once per writer.
  if (!m_threadStarted.exchange(true))
    writerThread = foundation::Thread([this] { writeToDiskThread(); }, "writer");
  return 0;
}

void mergedFileWriter::releaseSlot(sourceSlot& slot) {
  slot.key.store(nullptr);
  slot.state.store(Free);
}

int32_t mergedFileWriter::process(audioSource* source, uint32_t*, const coreaudio::AudioTimeStamp*,
                                  uint32_t, uint32_t frameCount, AudioBufferList* data) {
  const int32_t failed = m_writeStatus.load(std::memory_order_relaxed);
  if (failed != 0) return failed;
  sourceSlot* slot = findActive(source);
  if (slot == nullptr) {
    // First cycle of this source (or the first after a pause): set it up. Allocates, once.
    std::lock_guard<std::mutex> guard(m_lock);
    slot = findActive(source);
    if (slot == nullptr) {
      const int32_t status = openSlot(source, slot);
      if (status != 0) return status;
    }
  }

  const uint32_t width = bytesPerSample(clientFormat);
  for (uint32_t c = 0; c < slot->block.mNumberBuffers; ++c) {
    slot->block.mBuffers[c].mNumberChannels = 1;
    slot->block.mBuffers[c].mDataByteSize = bufferBytes;
    slot->block.mBuffers[c].mData = slot->blockBuffers[c].data();
  }
  uint32_t packets = bufferBytes / clientFormat.mBytesPerPacket;
  const int32_t status = slot->converter->convertComplexBuffer(frameCount, data, &packets, &slot->block);

  if (packets > 0) {
    const uint32_t fitted = slot->fifo.push(packets, [&](uint32_t frame, uint32_t channel) {
      return widen(slot->blockBuffers[channel].data() + size_t(frame) * width, width);
    });
    if (fitted < packets) m_framesDropped.fetch_add(packets - fitted, std::memory_order_relaxed);
  }
  return status;
}

int32_t mergedFileWriter::updateSrcFormat(audioSource* source) {
  std::lock_guard<std::mutex> guard(m_lock);
  sourceSlot* slot = findActive(source);
  if (slot == nullptr) return openSlot(source, slot);
  if (!source->streamFormat) return kNoDevice;
  std::unique_ptr<coreaudio::AudioConverter> fresh;
  const int32_t status = coreaudio::AudioConverter::create(*source->streamFormat, clientFormat, fresh);
  if (status != 0) return status;
  slot->converter = std::move(fresh);
  return 0;
}

int32_t mergedFileWriter::retire(audioSource* source) {
  std::lock_guard<std::mutex> guard(m_lock);
  sourceSlot* slot = findActive(source);
  if (slot == nullptr) return 0;
  slot->converter.reset();
  // The writer thread writes what is queued and frees the slot; one that never ran frees it now.
  if (!m_threadStarted.load() || slot->fifo.readable() == 0)
    releaseSlot(*slot);
  else
    slot->state.store(Draining);
  // The writer thread comes to rest again (and makes the file consistent) before
  // waitUntilWritten() returns.
  m_writtenAll = false;
  return 0;
}

int32_t mergedFileWriter::pause(audioSource* source) { return retire(source); }

int32_t mergedFileWriter::stop(audioSource* source) { return retire(source); }

bool mergedFileWriter::waitForRoom(audioSource* source, uint32_t frames,
                                   foundation::Clock::duration timeout) {
  const auto deadline = foundation::Clock::now() + timeout;
  std::unique_lock<std::mutex> lock(m_lock);
  return m_roomFreed.waitUntil(lock, deadline, [&] {
    if (m_writerEnded) return true;
    const sourceSlot* slot = findActive(source);
    return slot == nullptr || slot->fifo.writable() >= frames;
  });
}

void mergedFileWriter::waitUntilWritten() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_threadStarted.load()) return;
  m_idle.wait(lock, [&] {
    if (m_writerEnded) return true;
    if (!m_writtenAll) return false;
    for (const auto& slot : m_slots)
      if (slot->state.load() != Free && slot->fifo.readable() > 0) return false;
    return true;
  });
}

void mergedFileWriter::close() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_running.load()) return;
    for (auto& slot : m_slots) {
      if (slot->state.load() != Active) continue;
      slot->converter.reset();
      slot->state.store(Draining);
    }
    m_running.store(false);
  }
  if (writerThread.joinable()) writerThread.join();
}

int32_t mergedFileWriter::mixAndWrite(sourceSlot* const* slots, size_t count, uint32_t frames) {
  const uint32_t channels = clientFormat.mChannelsPerFrame;
  const uint32_t width = bytesPerSample(clientFormat);
  std::fill_n(m_accumulator.begin(), size_t(frames) * channels, 0);
  for (size_t i = 0; i < count; ++i) slots[i]->fifo.addTo(m_accumulator.data(), frames);
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t* out = m_mixBuffers[c].data();
    for (uint32_t f = 0; f < frames; ++f) narrow(m_accumulator[size_t(f) * channels + c], out + size_t(f) * width, width);
    m_mixList.mBuffers[c].mDataByteSize = frames * width;
  }
  return outputBlock(m_mixList, frames);
}

void mergedFileWriter::writeToDiskThread() {
  std::array<sourceSlot*, kMaxSlots> ready{};
  bool waiting = false;  // for a silent source, since waitingSince
  foundation::Clock::time_point waitingSince{};
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    size_t withData = 0;
    bool anyLive = false, someoneEmpty = false, nearlyFull = false;
    uint32_t frames = m_chunkFrames;
    for (auto& s : m_slots) {
      sourceSlot& slot = *s;
      const int state = slot.state.load(std::memory_order_acquire);
      if (state == Free) continue;
      const uint32_t readable = slot.fifo.readable();
      if (state == Draining && readable == 0) {
        releaseSlot(slot);
        continue;
      }
      if (state == Active) anyLive = true;
      if (readable > 0) {
        ready[withData++] = &slot;
        frames = std::min(frames, readable);
        if (readable >= slot.fifo.capacity() / 2) nearlyFull = true;
      } else if (state == Active) {
        someoneEmpty = true;  // a source that is recording and has nothing now
      }
    }

    if (withData == 0) {
      waiting = false;
      if (m_pendingSync && !anyLive) {
        m_pendingSync = false;
        const int32_t status = syncPoint();
        if (status != 0) {
          m_writeStatus.store(status);
          break;
        }
      }
      m_writtenAll = true;
      m_idle.notifyAll();
      m_roomFreed.notifyAll();
      if (!m_running.load()) break;
      m_idle.waitFor(lock, kPoll);
      continue;
    }
    if (someoneEmpty) {
      // Wait for the silent side a while; once the wait ran out it counts as silence until it
      // delivers again.
      const auto now = foundation::Clock::now();
      if (!waiting) waitingSince = now, waiting = true;
      if (!nearlyFull && now - waitingSince < m_holdBack) {
        m_idle.waitFor(lock, kPoll);
        continue;
      }
    } else {
      waiting = false;
    }
    m_writtenAll = false;

    // The slots in `ready` stay ours while unlocked: only this thread frees a slot with data.
    lock.unlock();
    const int32_t status = mixAndWrite(ready.data(), withData, frames);
    lock.lock();
    if (status != 0) {
      m_writeStatus.store(status);
      break;
    }
    m_framesWritten.fetch_add(frames, std::memory_order_relaxed);
    m_pendingSync = true;
    m_roomFreed.notifyAll();
  }
  // Writing ended (closed, or failed): report a failure once, then wake every waiter.
  const int32_t failure = m_writeStatus.load();
  auto handler = m_failureHandler;
  lock.unlock();
  if (failure != 0 && handler) handler(failure);
  lock.lock();
  m_writerEnded = true;
  m_writtenAll = true;
  m_idle.notifyAll();
  m_roomFreed.notifyAll();
}

}  // namespace recorder
