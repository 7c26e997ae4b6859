#include "recorder/engine/mergedWavFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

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
  // Create exclusively: an existing file is never touched, and nothing can slip in between a
  // check and the creation.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw outputAudioFileException(errno == EEXIST ? kOutputFileExists : kOutputFileNotCreated, path);
  m_file = ::fdopen(fd, "wb");
  if (m_file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    throw outputAudioFileException(kOutputFileNotCreated, path);
  }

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
  if (std::fwrite(h, 1, kHeaderBytes, m_file) != kHeaderBytes || std::fflush(m_file) != 0) {
    std::fclose(m_file);
    ::unlink(path.c_str());
    throw outputAudioFileException(kOutputFileNotCreated, path);
  }
  m_interleaved.resize(size_t(bufferBytes) * channels);
}

mergedWavFileWriter::~mergedWavFileWriter() {
  close();
  updateSize();
  std::fclose(m_file);
}

int32_t mergedWavFileWriter::outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) {
  const uint32_t width = clientFormat.mBitsPerChannel / 8;
  const uint32_t channels = block.mNumberBuffers;
  const size_t bytes = size_t(frames) * width * channels;
  if (m_dataBytes + bytes > kMaxDataBytes) return kOutputFileWriteFailed;
  uint8_t* out = m_interleaved.data();
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      std::memcpy(out, static_cast<const uint8_t*>(block.mBuffers[c].mData) + size_t(f) * width, width);
      out += width;
    }
  if (std::fwrite(m_interleaved.data(), 1, bytes, m_file) != bytes || std::fflush(m_file) != 0) {
    // Leave a header that matches what did reach the file.
    updateSize();
    return kOutputFileWriteFailed;
  }
  m_dataBytes += bytes;
  return 0;
}

int32_t mergedWavFileWriter::updateSize() {
  std::fflush(m_file);
  const long here = std::ftell(m_file);
  if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0) return kOutputFileWriteFailed;
  const long length = std::ftell(m_file);
  if (length < long(kHeaderBytes)) return kOutputFileWriteFailed;
  // A failed write may leave a partial frame at the end; the sizes count whole data only.
  const uint64_t blockAlign = uint64_t(clientFormat.mChannelsPerFrame) * (clientFormat.mBitsPerChannel / 8);
  const uint64_t data = std::min<uint64_t>((uint64_t(length) - kHeaderBytes) / blockAlign * blockAlign, kMaxDataBytes);
  uint8_t riff[4], size[4];
  put32(riff, uint32_t(data + kHeaderBytes - 8));
  put32(size, uint32_t(data));
  int32_t status = 0;
  if (std::fseek(m_file, 4, SEEK_SET) != 0 || std::fwrite(riff, 1, 4, m_file) != 4 ||
      std::fseek(m_file, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, m_file) != 4 || std::fflush(m_file) != 0)
    status = kOutputFileWriteFailed;
  std::fseek(m_file, here, SEEK_SET);
  return status;
}

}  // namespace recorder
