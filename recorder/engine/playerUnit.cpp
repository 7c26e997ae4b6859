#include "recorder/engine/playerUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recorder/engine/recorderStatus.h"

namespace recorder {

using namespace coreaudio;

namespace {

// How often the reading thread looks whether the ring has room (or the end was played).
constexpr foundation::Clock::duration kReadPoll = std::chrono::milliseconds(10);
// Frames converted per step.
constexpr uint32_t kStepFrames = 2048;

}  // namespace

playerUnit::playerUnit() = default;

playerUnit::~playerUnit() {
  if (runState != Stopped) stop();
  stopReading();
  converter.reset();
  releaseHalUnit();
}

void playerUnit::releaseHalUnit() {
  if (!halUnit) return;
  halUnit->stop();
  halUnit->uninitialize();
  halUnit.reset();
}

void playerUnit::setEndCallback(endCallbackFunc callback, void* userData) {
  endCallback = callback;
  endUserData = userData;
}

int32_t playerUnit::makeConverter() {
  converter.reset();
  if (!fileFormat || !streamFormat) return 0;
  OSStatus status = AudioConverter::create(*fileFormat, *streamFormat, converter);
  if (status != noErr) return status;
  // A compressed file's decoder needs the file's set-up bytes (AAC has them, MP3 has none).
  if (const uint32_t size = reader->getMagicCookieData(nullptr); size > 0) {
    std::vector<uint8_t> cookie(size);
    reader->getMagicCookieData(cookie.data());
    if ((status = converter->setProperty(kAudioConverterDecompressionMagicCookie, size, cookie.data())) != noErr) {
      converter.reset();
      return status;
    }
  }
  return 0;
}

int32_t playerUnit::setDestDevice(boost::shared_ptr<audioDevice> newDevice) {
  const bool restart = runState == Playing;
  const double at = getCurrentTime();
  if (restart) {
    if (const int32_t status = pause(); status != 0) return status;
  }
  converter.reset();
  if (!newDevice) {
    device = newDevice;
    return kNoDevice;
  }
  releaseHalUnit();

  OSStatus status = openHalUnit(halUnit);
  if (status != 0) return status;
  device = newDevice;
  const AudioDeviceID id = device->deviceID;
  if ((status = halUnit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, id)) != noErr)
    return status;
  streamFormat.reset(new AudioStreamBasicDescription(device->outputFormat));
  if ((status = halUnit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, *streamFormat)) != noErr)
    return status;
  const AURenderCallbackStruct callback{outputProc, this};
  if ((status = halUnit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback)) != noErr)
    return status;
  if ((status = halUnit->initialize()) != noErr) return status;

  // The hand-over in the new format (made when playing starts: a bound player that never plays
  // holds none): what was read ahead for the old device is read again.
  m_ringStale = true;
  const bool interleaved = (streamFormat->mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
  const uint32_t buffers = interleaved ? 1 : streamFormat->mChannelsPerFrame;
  m_stagingFrames = kStepFrames;
  m_stagingMemory.assign(buffers, std::vector<uint8_t>(size_t(kStepFrames) * streamFormat->mBytesPerFrame));
  m_staging = AudioBufferList();
  m_staging.mNumberBuffers = buffers;
  for (uint32_t b = 0; b < buffers; ++b)
    m_staging.mBuffers[b].mNumberChannels = interleaved ? streamFormat->mChannelsPerFrame : 1;
  if (reader) {
    if ((status = makeConverter()) != 0) return status;
    reposition(at);
  }
  return restart ? play() : 0;
}

int32_t playerUnit::loadFile(boost::shared_ptr<baseAudioFileReader> newReader) {
  const bool restart = runState == Playing;
  if (restart) {
    if (const int32_t status = stop(); status != 0) return status;
  }
  converter.reset();
  reader = newReader;
  fileFormat.reset(reader ? new AudioStreamBasicDescription(reader->getFileFormat()) : nullptr);
  m_ring.reset();
  m_fileEnded = false;
  m_endMarked = false;
  m_framesPlayed = 0;
  m_startSeconds = reader ? reader->getCurrentPacketOffset() * packetSeconds() : 0.0;
  int32_t status = 0;
  if (reader && streamFormat) status = makeConverter();
  if (status == 0 && restart) status = play();
  return status;
}

int32_t playerUnit::play() {
  if (!device || !halUnit || !reader || !converter) return kNoDevice;
  if (runState == Playing) return 0;
  for (const auto& unit : units)
    if (const int32_t status = unit->prepare(this); status != 0) return status;
  if (m_ringStale) {
    const uint32_t rate = uint32_t(std::max(1.0, streamFormat->mSampleRate));
    m_ring.allocate(*streamFormat, uint32_t(rate * kAheadSeconds));
    m_ringStale = false;
  }
  // The device starts with the ring full (or the whole of a short file).
  while (readAhead()) {
  }
  startReading();
  const OSStatus status = halUnit->start();
  if (status != noErr) {
    stopReading();
    return status;
  }
  runState = Playing;
  return 0;
}

int32_t playerUnit::pause() {
  if (halUnit) {
    const OSStatus status = halUnit->stop();
    if (status != noErr) return status;
  }
  stopReading();
  runState = Paused;
  for (const auto& unit : units) unit->pause(this);
  return 0;
}

int32_t playerUnit::stop() {
  if (halUnit) {
    const OSStatus status = halUnit->stop();
    if (status != noErr) return status;
  }
  stopReading();
  runState = Stopped;
  for (const auto& unit : units) unit->stop(this);
  units.clear();
  reader.reset();
  m_ring.reset();
  m_fileEnded = false;
  m_endMarked = false;
  m_framesPlayed = 0;
  m_startSeconds = 0.0;
  return 0;
}

double playerUnit::packetSeconds() const {
  if (!reader) return 0;
  const AudioStreamBasicDescription& format = reader->getFileFormat();
  return format.mSampleRate > 0 ? format.mFramesPerPacket / format.mSampleRate : 0;
}

float playerUnit::getCurrentTime() const {
  const double rate = streamFormat ? streamFormat->mSampleRate : 0;
  const double played = rate > 0 ? double(m_framesPlayed.load(std::memory_order_relaxed)) / rate : 0;
  return float(m_startSeconds.load(std::memory_order_relaxed) + played);
}

void playerUnit::reposition(double seconds) {
  const double perPacket = packetSeconds();
  const double packet = perPacket > 0 ? std::max(0.0, seconds / perPacket) : 0.0;
  const double last = double(std::numeric_limits<uint32_t>::max());
  reader->setCurrentPacketOffset(packet >= last ? std::numeric_limits<uint32_t>::max() : uint32_t(packet));
  if (converter) converter->reset();
  m_ring.reset();
  m_fileEnded = false;
  m_endMarked = false;
  m_framesPlayed = 0;
  m_startSeconds = reader->getCurrentPacketOffset() * perPacket;
}

int32_t playerUnit::seek(float seconds) {
  if (!reader) return kNoDevice;
  const bool playing = runState == Playing;
  if (playing) {
    if (const OSStatus status = halUnit->stop(); status != noErr) return status;
    stopReading();
  }
  reposition(seconds);
  if (playing) {
    while (readAhead()) {
    }
    startReading();
    if (const OSStatus status = halUnit->start(); status != noErr) {
      // The unit is quiet now; whoever plays it next starts it again.
      stopReading();
      runState = Paused;
      for (const auto& unit : units) unit->pause(this);
      return status;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading thread

OSStatus playerUnit::ACComplexBufferFeeder(void*, uint32_t* ioNumberDataPackets, AudioBufferList* ioData,
                                           AudioStreamPacketDescription** outDescriptions, void* userData) {
  auto* self = static_cast<playerUnit*>(userData);
  if (!self->reader) {
    *ioNumberDataPackets = 0;
    return noErr;
  }
  return self->reader->read(ioNumberDataPackets, ioData, outDescriptions, nullptr);
}

bool playerUnit::readAhead() {
  if (m_fileEnded.load() || !converter || m_ring.writable() < m_stagingFrames) return false;
  for (uint32_t b = 0; b < m_staging.mNumberBuffers; ++b) {
    m_staging.mBuffers[b].mData = m_stagingMemory[b].data();
    m_staging.mBuffers[b].mDataByteSize = uint32_t(m_stagingMemory[b].size());
  }
  uint32_t frames = m_stagingFrames;
  const OSStatus status = converter->fillComplexBuffer(ACComplexBufferFeeder, this, &frames, &m_staging);
  if (frames > 0) m_ring.write(m_staging, frames);
  // No more frames: the end of the file, or a read error, which ends what can be played.
  if (frames == 0 || status != noErr) {
    m_fileEnded.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void playerUnit::startReading() {
  {
    std::lock_guard<std::mutex> guard(m_readLock);
    m_stopReading = false;
    m_endReported = false;
  }
  m_reader = foundation::Thread([this] { readingThread(); }, "player reading");
}

void playerUnit::stopReading() {
  {
    std::lock_guard<std::mutex> guard(m_readLock);
    m_stopReading = true;
    m_readWake.notifyAll();
  }
  if (m_reader.joinable()) m_reader.join();
}

void playerUnit::readingThread() {
  std::unique_lock<std::mutex> lock(m_readLock);
  while (!m_stopReading) {
    if (m_endMarked.load(std::memory_order_acquire)) {
      if (!m_endReported) {
        m_endReported = true;
        const endCallbackFunc callback = endCallback;
        void* userData = endUserData;
        lock.unlock();
        if (callback) callback(this, userData);
        lock.lock();
      }
      return;
    }
    lock.unlock();
    bool more = true;
    while (more && !m_stopReading) more = readAhead();
    lock.lock();
    if (!m_stopReading) m_readWake.waitFor(lock, kReadPoll);
  }
}

// ---------------------------------------------------------------------------------------------
// I/O thread

OSStatus playerUnit::outputProc(void* refCon, uint32_t* ioActionFlags, const AudioTimeStamp* timeStamp,
                                uint32_t busNumber, uint32_t frameCount, AudioBufferList* data) {
  auto* self = static_cast<playerUnit*>(refCon);
  const uint32_t bytesPerFrame = self->streamFormat->mBytesPerFrame;
  const uint32_t got = self->m_ring.read(*data, frameCount);
  for (uint32_t b = 0; b < data->mNumberBuffers; ++b) {
    auto* bytes = static_cast<uint8_t*>(data->mBuffers[b].mData);
    // What the ring could not give (the reading thread fell behind, or the end) is silence.
    std::memset(bytes + size_t(got) * bytesPerFrame, 0, size_t(frameCount - got) * bytesPerFrame);
    data->mBuffers[b].mDataByteSize = got * bytesPerFrame;
  }
  self->m_framesPlayed.fetch_add(got, std::memory_order_relaxed);
  if (got > 0)
    for (const auto& unit : self->units) unit->process(self, ioActionFlags, timeStamp, busNumber, got, data);
  for (uint32_t b = 0; b < data->mNumberBuffers; ++b) data->mBuffers[b].mDataByteSize = frameCount * bytesPerFrame;
  // The end is only marked here; the reading thread reports it.
  if (got < frameCount && self->m_fileEnded.load(std::memory_order_acquire) && self->m_ring.readable() == 0)
    self->m_endMarked.store(true, std::memory_order_release);
  return noErr;
}

}  // namespace recorder
