#include "recorder/engine/mergedWavFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The RIFF sizes are 32-bit: the data may grow to this many bytes at most.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (mergedWavFileWriter::kHeaderBytes - 8);

}  // namespace

coreaudio::AudioStreamBasicDescription mergedWavFileWriter::makeClientFormat(uint32_t channels, uint32_t bits,
                                                                             uint32_t sampleRate) {
  coreaudio::AudioStreamBasicDescription f;
  f.mSampleRate = sampleRate;
  f.mFormatID = coreaudio::kAudioFormatLinearPCM;
  f.mFormatFlags = bits > 8 ? 44u : 40u;  // packed, non-interleaved; signed above 8 bits
  f.mBytesPerPacket = bits / 8;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = bits / 8;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = bits;
  return f;
}

mergedWavFileWriter::mergedWavFileWriter(const std::string& path, const std::string& encoding, uint32_t channels,
                                         uint32_t bits, uint32_t sampleRate)
    : mergedFileWriter(makeClientFormat(channels, bits, sampleRate)), m_path(path) {
  (void)encoding;  // paths are UTF-8 bytes on this system, as the callers pass them
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16 && bits != 32) || sampleRate == 0)
    throw outputAudioFileException(kWriterInitFailed, path);
  m_fd = createOutputFile(path);

  uint8_t h[kHeaderBytes] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, channels);
  put32(h + 24, sampleRate);
  put32(h + 28, (channels * sampleRate * bits) >> 3);
  put16(h + 32, channels * bits / 8);
  put16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  if (writeToFile(m_fd, h, kHeaderBytes) != 0) {
    ::close(m_fd);
    ::unlink(path.c_str());
    throw outputAudioFileException(kOutputFileNotCreated, path);
  }
  m_interleaved.resize(size_t(bufferBytes) * channels);
}

mergedWavFileWriter::~mergedWavFileWriter() {
  close();
  updateSize();
  ::close(m_fd);
}

int32_t mergedWavFileWriter::outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) {
  const uint32_t width = clientFormat.mBitsPerChannel / 8;
  const uint32_t channels = block.mNumberBuffers;
  const size_t bytes = size_t(frames) * width * channels;
  if (m_dataBytes + bytes > kMaxDataBytes) return kOutputDiskFull;
  // One channel is written as it is; more are interleaved first.
  const uint8_t* data = static_cast<const uint8_t*>(block.mBuffers[0].mData);
  if (channels > 1) {
    const uint8_t* planes[coreaudio::AudioBufferList::kMaxBuffers];
    for (uint32_t c = 0; c < channels; ++c) planes[c] = static_cast<const uint8_t*>(block.mBuffers[c].mData);
    uint8_t* out = m_interleaved.data();
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < channels; ++c) {
        std::memcpy(out, planes[c] + size_t(f) * width, width);
        out += width;
      }
    data = m_interleaved.data();
  }
  // Written straight to the file: nothing waits in a buffer of ours.
  size_t written = 0;
  const int32_t status = writeToFile(m_fd, data, bytes, &written);
  m_dataBytes += written;
  return status;
}

int32_t mergedWavFileWriter::updateSize() {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || uint64_t(st.st_size) < kHeaderBytes) return kOutputFileWriteFailed;
  const uint64_t blockAlign = uint64_t(clientFormat.mChannelsPerFrame) * (clientFormat.mBitsPerChannel / 8);
  const uint64_t data = std::min<uint64_t>((uint64_t(st.st_size) - kHeaderBytes) / blockAlign * blockAlign, kMaxDataBytes);
  // A failed write may have left part of a frame at the end: the file ends with whole frames.
  if (uint64_t(st.st_size) != data + kHeaderBytes) {
    if (::ftruncate(m_fd, off_t(data + kHeaderBytes)) != 0) return writeFailure(errno);
    ::lseek(m_fd, 0, SEEK_END);
  }
  uint8_t riff[4], size[4];
  put32(riff, uint32_t(data + kHeaderBytes - 8));
  put32(size, uint32_t(data));
  if (const int32_t status = writeToFile(m_fd, riff, 4, nullptr, 4); status != 0) return status;
  return writeToFile(m_fd, size, 4, nullptr, 40);
}

}  // namespace recorder
