#include "recorder/engine/mergedFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/coreaudio/AudioConverter.h"
#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

using coreaudio::AudioBufferList;
using coreaudio::AudioStreamBasicDescription;
namespace fs = std::filesystem;

namespace {

// The capture side rings the writer's doorbell once a source has half a block queued (a system
// call only when the writer sleeps), so the writer wakes a few times a second, not a hundred.
// Without a ring it still looks this often (what is queued below half a block at the end of a
// recording is written at the stop, which rings too).
constexpr foundation::Clock::duration kIdleLook = std::chrono::seconds(1);
constexpr foundation::Clock::duration kHeaderInterval = std::chrono::milliseconds(500);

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

// Per-source state. Set up and retired under m_lock; while the source runs its thread owns the
// converter and the FIFO's write side, the writer thread always owns the FIFO's read side.
struct mergedFileWriter::sourceSlot {
  std::atomic<const audioSource*> key{nullptr};
  std::atomic<int> state{Free};
  std::unique_ptr<coreaudio::AudioConverter> converter;
  AudioStreamBasicDescription converterSource;  // the format the converter was made for
  sampleFifo fifo;
  std::vector<std::vector<uint8_t>> blockBuffers;  // one converted block, one buffer per channel
  AudioBufferList block;
};

mergedFileWriter::mergedFileWriter(const AudioStreamBasicDescription& format) : clientFormat(format) {
  const uint32_t channels = clientFormat.mChannelsPerFrame;
  const uint32_t width = bytesPerSample(clientFormat);
  m_chunkFrames = bufferBytes / width;
  m_fifoFrames = std::max<uint32_t>(uint32_t(clientFormat.mSampleRate * kFifoSeconds), 4 * m_chunkFrames);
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

AudioStreamBasicDescription mergedFileWriter::int32ClientFormat(uint32_t channels, uint32_t sampleRate) {
  AudioStreamBasicDescription f;
  f.mSampleRate = sampleRate;
  f.mFormatID = coreaudio::kAudioFormatLinearPCM;
  f.mFormatFlags = 44;  // packed, non-interleaved, signed integer
  f.mBytesPerPacket = 4;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 4;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 32;
  return f;
}

int mergedFileWriter::createOutputFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw outputAudioFileException(errno == EEXIST ? kOutputFileExists : kOutputFileNotCreated, path);
  m_filePath = path;
  m_fileFd = fd;
  return fd;
}

int32_t mergedFileWriter::keepName() {
  struct stat mine {}, named {};
  if (m_fileFd < 0 || ::fstat(m_fileFd, &mine) != 0) return 0;
  if (::stat(m_filePath.c_str(), &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) return 0;
  // The name no longer leads here. The folder is made again where it went; the new file takes
  // the old name, or one beside it ("name-1.WAV") when another file has it.
  const fs::path original(m_filePath);
  std::error_code ec;
  fs::create_directories(original.parent_path(), ec);
  std::string path = m_filePath;
  int fresh = -1;
  for (int n = 1; n <= 9; ++n) {
    fresh = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fresh >= 0 || errno != EEXIST) break;
    path = (original.parent_path() / (original.stem().string() + "-" + std::to_string(n) + original.extension().string())).string();
  }
  if (fresh < 0) return kOutputFileWriteFailed;
  // Everything the old file holds, and the writing position it had.
  std::vector<uint8_t> buffer(1 << 16);
  int32_t status = 0;
  for (off_t at = 0; at < mine.st_size && status == 0;) {
    const ssize_t n = ::pread(m_fileFd, buffer.data(), size_t(std::min<off_t>(off_t(buffer.size()), mine.st_size - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = kOutputFileWriteFailed;
      break;
    }
    status = writeToFile(fresh, buffer.data(), size_t(n), nullptr, at);
    at += n;
  }
  const off_t position = ::lseek(m_fileFd, 0, SEEK_CUR);
  if (status == 0 && (position < 0 || ::lseek(fresh, position, SEEK_SET) < 0 || ::dup2(fresh, m_fileFd) < 0))
    status = kOutputFileWriteFailed;
  ::close(fresh);
  if (status != 0) {
    ::unlink(path.c_str());
    return status;
  }
  m_filePath = path;
  return 0;
}

int32_t mergedFileWriter::bringUpToDate() {
  if (const int32_t status = keepName(); status != 0) return status;
  return updateHeader();
}

int32_t mergedFileWriter::writeFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? kOutputDiskFull : kOutputFileWriteFailed;
}

int32_t mergedFileWriter::writeToFile(int fd, const void* data, size_t bytes, size_t* written, int64_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  int error = 0;
  while (done < bytes) {
    const ssize_t n = at < 0 ? ::write(fd, p + done, bytes - done) : ::pwrite(fd, p + done, bytes - done, off_t(at + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  if (written) *written = done;
  return error == 0 ? 0 : writeFailure(error);
}

void mergedFileWriter::setFailureHandler(std::function<void(int32_t)> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_failureHandler = std::move(handler);
}

void mergedFileWriter::setLossHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lossHandler = std::move(handler);
}

mergedFileWriter::sourceSlot* mergedFileWriter::findActive(const audioSource* source) const {
  for (const auto& slot : m_slots)
    if (slot->key.load(std::memory_order_acquire) == source &&
        slot->state.load(std::memory_order_acquire) == Active)
      return slot.get();
  return nullptr;
}

mergedFileWriter::sourceSlot* mergedFileWriter::findSlot(const audioSource* source) const {
  for (const auto& slot : m_slots)
    if (slot->key.load() == source && slot->state.load() != Free) return slot.get();
  return nullptr;
}

namespace {

// The resampler sizes its buffers during its first conversions. Two cycles of silence converted
// when the converter is made, off the real-time path, do that before the device's first cycle.
void prime(coreaudio::AudioConverter& converter, const AudioStreamBasicDescription& from,
           const AudioStreamBasicDescription& to, uint32_t chunkFrames) {
#ifdef KAVRO_FUZZ_LEAN_BUFFERS
  constexpr uint32_t kPrimeFrames = 1024;  // the fuzzing build's simulated devices bring 512
#else
  constexpr uint32_t kPrimeFrames = 8192;  // more than a device cycle brings
#endif
  const bool planar = (from.mFormatFlags & coreaudio::kAudioFormatFlagIsNonInterleaved) != 0;
  const uint32_t buffers = planar ? from.mChannelsPerFrame : 1;
  std::vector<std::vector<uint8_t>> in(buffers, std::vector<uint8_t>(size_t(kPrimeFrames) * from.mBytesPerFrame));
  std::vector<std::vector<uint8_t>> out(to.mChannelsPerFrame, std::vector<uint8_t>(mergedFileWriter::bufferBytes));
  AudioBufferList inList, outList;
  inList.mNumberBuffers = buffers;
  for (uint32_t b = 0; b < buffers; ++b)
    inList.mBuffers[b] = {planar ? 1 : from.mChannelsPerFrame, uint32_t(in[b].size()), in[b].data()};
  outList.mNumberBuffers = to.mChannelsPerFrame;
  for (uint32_t c = 0; c < to.mChannelsPerFrame; ++c)
    outList.mBuffers[c] = {1, mergedFileWriter::bufferBytes, out[c].data()};
  for (int cycle = 0; cycle < 2; ++cycle) {
    uint32_t taken = 0, packets = chunkFrames;
    converter.convertComplexBuffer(kPrimeFrames, &inList, &taken, &packets, &outList);
  }
}

}  // namespace

int32_t mergedFileWriter::makeConverter(const audioSource* source, sourceSlot& slot) {
  std::unique_ptr<coreaudio::AudioConverter> fresh;
  const AudioStreamBasicDescription& from = *source->streamFormat;
  if (const int32_t status = coreaudio::AudioConverter::create(from, clientFormat, fresh); status != 0) return status;
  prime(*fresh, from, clientFormat, m_chunkFrames);
  slot.converter = std::move(fresh);
  slot.converterSource = from;
  return 0;
}

void mergedFileWriter::releaseSlot(sourceSlot& slot) {
  slot.converter.reset();
  slot.key.store(nullptr);
  slot.state.store(Free);
}

int32_t mergedFileWriter::prepare(audioSource* source) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (const int32_t failed = m_writeStatus.load()) return failed;
  if (!source->streamFormat) return kNoDevice;
  if (sourceSlot* slot = findSlot(source)) {
    // Back before its queue ran dry (or still running): it goes on in the same slot.
    if (!slot->converter || !sameFormat(slot->converterSource, *source->streamFormat)) {
      if (const int32_t status = makeConverter(source, *slot); status != 0) return status;
    }
    slot->state.store(Active, std::memory_order_release);
    return 0;
  }
  sourceSlot* slot = nullptr;
  for (auto& s : m_slots)
    if (s->state.load() == Free) {
      slot = s.get();
      break;
    }
  if (slot == nullptr) return kAllocationFailed;
  if (!slot->fifo.allocated()) {
    const uint32_t channels = clientFormat.mChannelsPerFrame;
    slot->fifo.allocate(channels, m_fifoFrames);
    slot->blockBuffers.assign(channels, std::vector<uint8_t>(bufferBytes));
    slot->block.mNumberBuffers = channels;
    for (uint32_t c = 0; c < channels; ++c) slot->block.mBuffers[c] = {1, bufferBytes, slot->blockBuffers[c].data()};
  }
  if (const int32_t status = makeConverter(source, *slot); status != 0) return status;
  slot->fifo.reset();
  slot->key.store(source, std::memory_order_release);
  slot->state.store(Active, std::memory_order_release);
  // The writer thread starts with the first source, once per writer.
  if (!m_threadStarted.exchange(true))
    writerThread = foundation::Thread([this] { writeToDiskThread(); }, "writer");
  return 0;
}

int32_t mergedFileWriter::process(audioSource* source, uint32_t*, const coreaudio::AudioTimeStamp*,
                                  uint32_t, uint32_t frameCount, AudioBufferList* data) {
  const int32_t failed = m_writeStatus.load(std::memory_order_relaxed);
  if (failed != 0) return failed;
  sourceSlot* slot = findActive(source);
  if (slot == nullptr) return kNotAllowedNow;

  const uint32_t width = bytesPerSample(clientFormat);
  const uint8_t* converted[AudioBufferList::kMaxBuffers];
  for (uint32_t c = 0; c < slot->block.mNumberBuffers; ++c) converted[c] = slot->blockBuffers[c].data();
  uint32_t taken = 0;
  int32_t status = 0;
  // A cycle may convert to more than one block holds (a low device rate, a large buffer): it is
  // converted block by block until all of it is queued.
  do {
    for (uint32_t c = 0; c < slot->block.mNumberBuffers; ++c) slot->block.mBuffers[c].mDataByteSize = bufferBytes;
    uint32_t packets = m_chunkFrames;
    status = slot->converter->convertComplexBuffer(frameCount, data, &taken, &packets, &slot->block);
    if (packets == 0) break;
    const uint32_t fitted = slot->fifo.push(packets, [&](uint32_t frame, uint32_t channel) {
      return widen(converted[channel] + size_t(frame) * width, width);
    });
    if (fitted < packets) m_framesDropped.fetch_add(packets - fitted, std::memory_order_relaxed);
  } while (status == 0 && taken < frameCount);
  if (slot->fifo.readable() >= m_chunkFrames / 2) m_wake.ring();
  return status;
}

int32_t mergedFileWriter::updateSrcFormat(audioSource* source) {
  std::lock_guard<std::mutex> guard(m_lock);
  sourceSlot* slot = findSlot(source);
  if (slot == nullptr) return 0;  // the converter is made when the source is prepared
  if (!source->streamFormat) return kNoDevice;
  return makeConverter(source, *slot);  // a failure keeps the old converter
}

int32_t mergedFileWriter::retire(audioSource* source, SlotState to) {
  std::lock_guard<std::mutex> guard(m_lock);
  sourceSlot* slot = findSlot(source);
  if (slot == nullptr || slot->state.load() == Draining) return 0;
  if (to == Draining && (!m_threadStarted.load() || slot->fifo.readable() == 0)) {
    releaseSlot(*slot);
  } else {
    // The writer thread writes what is queued (and frees a draining slot once it is empty).
    slot->state.store(to);
    if (to == Draining) slot->converter.reset();
  }
  // The writer thread comes to rest again (and updates the header) before waitUntilWritten()
  // returns.
  m_writtenAll = false;
  m_wake.ring();
  return 0;
}

int32_t mergedFileWriter::pause(audioSource* source) { return retire(source, Paused); }

int32_t mergedFileWriter::stop(audioSource* source) { return retire(source, Draining); }

bool mergedFileWriter::waitForRoom(audioSource* source, uint32_t frames,
                                   foundation::Clock::duration timeout) {
  const auto deadline = foundation::Clock::now() + timeout;
  m_wake.ring();
  std::unique_lock<std::mutex> lock(m_lock);
  return m_roomFreed.waitUntil(lock, deadline, [&] {
    if (m_writerEnded) return true;
    const sourceSlot* slot = findActive(source);
    return slot == nullptr || slot->fifo.writable() >= frames;
  });
}

void mergedFileWriter::waitUntilWritten() {
  m_wake.ring();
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
    // No chain holds the writer any more: no source calls process() again.
    for (auto& slot : m_slots) {
      if (slot->state.load() == Free) continue;
      slot->converter.reset();
      slot->state.store(Draining);
    }
    m_running.store(false);
  }
  m_wake.ring();
  if (writerThread.joinable()) writerThread.join();
  // What the file type adds to finish its file goes under its name too.
  keepName();
}

int32_t mergedFileWriter::mixAndWrite(sourceSlot* const* slots, size_t count, uint32_t frames) {
  const uint32_t channels = clientFormat.mChannelsPerFrame;
  const uint32_t width = bytesPerSample(clientFormat);
  int64_t* const mix = m_accumulator.data();
  std::memset(mix, 0, size_t(frames) * channels * sizeof(int64_t));
  for (size_t i = 0; i < count; ++i) slots[i]->fifo.addTo(mix, frames);
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t* out = m_mixBuffers[c].data();
    for (uint32_t f = 0; f < frames; ++f) narrow(mix[size_t(f) * channels + c], out + size_t(f) * width, width);
    m_mixList.mBuffers[c].mDataByteSize = frames * width;
  }
  return outputBlock(m_mixList, frames);
}

template <class Hook>
auto mergedFileWriter::unlocked(std::unique_lock<std::mutex>& lock, Hook hook) {
  lock.unlock();
  auto result = hook();
  lock.lock();
  return result;
}

void mergedFileWriter::writeToDiskThread() {
  std::array<sourceSlot*, kMaxSlots> ready{};
  bool waiting = false;  // for a silent source, since waitingSince
  foundation::Clock::time_point waitingSince{};
  foundation::Clock::time_point lastHeader = foundation::Clock::now();
  bool lossReported = false;
  bool pendingHeader = false;  // written since the last header update
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (!lossReported && m_framesDropped.load(std::memory_order_relaxed) > 0) {
      // The writer fell behind further than the FIFOs reach: said once, the recording goes on.
      lossReported = true;
      if (auto handler = m_lossHandler) unlocked(lock, [&] { return handler(), 0; });
    }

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
      const auto now = foundation::Clock::now();
      if (pendingHeader && (!anyLive || now - lastHeader >= kHeaderInterval)) {
        // At rest (or a live source went quiet): the file is made to agree with what it holds.
        pendingHeader = false;
        lastHeader = now;
        if (const int32_t status = unlocked(lock, [&] { return bringUpToDate(); }); status != 0) {
          m_writeStatus.store(status);
          break;
        }
        continue;  // the slots may have changed meanwhile
      }
      m_writtenAll = true;
      m_idle.notifyAll();
      m_roomFreed.notifyAll();
      if (!m_running.load()) break;
      // While a source is live the writer looks at least every header interval: a slow source
      // (a low rate, one channel) can take longer than that to fill the queue up to the bell,
      // and what it delivered meanwhile is written, and the header brought up to date, in time.
      // A source that went quiet still gets its header update in time.
      const auto until = !anyLive       ? now + kIdleLook
                         : pendingHeader ? lastHeader + kHeaderInterval
                                         : now + kHeaderInterval;
      unlocked(lock, [&] { return m_wake.waitUntil(until); });
      continue;
    }
    if (someoneEmpty) {
      // Wait for the silent side a while; once the wait ran out it counts as silence until it
      // delivers again.
      const auto now = foundation::Clock::now();
      if (!waiting) waitingSince = now, waiting = true;
      if (!nearlyFull && now - waitingSince < m_holdBack) {
        unlocked(lock, [&] { return m_wake.waitUntil(waitingSince + m_holdBack); });
        continue;
      }
    } else {
      waiting = false;
    }
    m_writtenAll = false;

    // The slots in `ready` stay ours while unlocked: only this thread frees a slot with data.
    const int32_t status = unlocked(lock, [&] {
      int32_t rc = mixAndWrite(ready.data(), withData, frames);
      if (rc == 0 && foundation::Clock::now() - lastHeader >= kHeaderInterval) {
        lastHeader = foundation::Clock::now();
        pendingHeader = false;
        rc = bringUpToDate();
      } else {
        pendingHeader = true;
      }
      return rc;
    });
    if (status != 0) {
      m_writeStatus.store(status);
      break;
    }
    m_framesWritten.fetch_add(frames, std::memory_order_relaxed);
    m_roomFreed.notifyAll();
  }
  // Writing ended (closed, or failed). After a failure the file is made to agree with what did
  // reach it, and the failure is reported once; then every waiter wakes.
  const int32_t failure = m_writeStatus.load();
  auto handler = m_failureHandler;
  if (failure != 0) {
    unlocked(lock, [&] {
      bringUpToDate();
      if (handler) handler(failure);
      return 0;
    });
  }
  m_writerEnded = true;
  m_writtenAll = true;
  m_idle.notifyAll();
  m_roomFreed.notifyAll();
}

}  // namespace recorder
