#include "recorder/engine/mergedMp3FileWriter.h"

#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace recorder {

namespace {

// LAME's worst case for n samples per channel: 1.25 n + 7200 bytes.
size_t outputArea(uint32_t frames) { return size_t(frames * 1.25 + 7200); }

}  // namespace

mergedMp3FileWriter::mergedMp3FileWriter(const std::string& path, const std::string& encoding, uint32_t channels,
                                         uint32_t sampleRate, uint32_t bitrate, uint32_t quality)
    : mergedFileWriter(int32ClientFormat(channels, sampleRate)), m_path(path) {
  (void)encoding;  // paths are UTF-8 bytes on this system, as the callers pass them
  m_lame = lame_init();
  if (!m_lame || channels < 1 || channels > 2) {
    if (m_lame) lame_close(m_lame);
    throw outputAudioFileException(kWriterInitFailed, path);
  }
  lame_set_num_channels(m_lame, int(channels));
  lame_set_in_samplerate(m_lame, int(sampleRate));
  lame_set_brate(m_lame, int(bitrate));
  lame_set_quality(m_lame, int(quality));
  lame_set_mode(m_lame, channels == 1 ? MONO : JOINT_STEREO);
  if (lame_init_params(m_lame) < 0) {
    lame_close(m_lame);
    throw outputAudioFileException(kWriterInitFailed, path);
  }
  try {
    m_fd = createOutputFile(path);
  } catch (...) {
    lame_close(m_lame);
    throw;
  }
  m_encoded.resize(outputArea(bufferBytes / 4));
  m_tag.resize(2880);  // the largest frame
}

mergedMp3FileWriter::~mergedMp3FileWriter() {
  close();
  finish();
  lame_close(m_lame);
  ::close(m_fd);
}

int mergedMp3FileWriter::encodedBitrate() const { return lame_get_brate(m_lame); }
int mergedMp3FileWriter::encodedSampleRate() const { return lame_get_out_samplerate(m_lame); }

int32_t mergedMp3FileWriter::append(const uint8_t* bytes, size_t count) {
  size_t written = 0;
  const int32_t status = writeToFile(m_fd, bytes, count, &written);
  if (status != 0) {
    // Part of a frame would make the end of the file undecodable: it goes.
    if (::ftruncate(m_fd, off_t(m_end)) == 0) ::lseek(m_fd, off_t(m_end), SEEK_SET);
    return status;
  }
  m_end += int64_t(count);
  return 0;
}

int32_t mergedMp3FileWriter::outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) {
  const auto* left = static_cast<const int*>(block.mBuffers[0].mData);
  const auto* right = block.mNumberBuffers > 1 ? static_cast<const int*>(block.mBuffers[1].mData) : left;
  const int encoded = lame_encode_buffer_int(m_lame, left, right, int(frames), m_encoded.data(),
                                             int(outputArea(frames)));
  if (encoded < 0) return kOutputFileWriteFailed;  // the encoder failed: the recording stops
  if (encoded == 0) return 0;
  const int32_t status = append(m_encoded.data(), size_t(encoded));
  // The encoder counts what it made; only while that all reached the file does its frame fit.
  if (status == 0) takeTag();
  return status;
}

void mergedMp3FileWriter::takeTag() {
  const size_t size = lame_get_lametag_frame(m_lame, m_tag.data(), m_tag.size());
  m_tagSize = size <= m_tag.size() ? size : 0;
}

int32_t mergedMp3FileWriter::updateHeader() { return writeTag(); }

int32_t mergedMp3FileWriter::writeTag() {
  if (m_tagSize == 0 || int64_t(m_tagSize) >= m_end || m_tagPlace == tagPlace::foreign) return 0;
  if (m_tagPlace == tagPlace::unchecked) {
    // Only over LAME's placeholder: a frame of the same kind (its channel mode bits may differ),
    // nothing after its header.
    uint8_t head[2880];
    if (::pread(m_fd, head, m_tagSize, 0) != ssize_t(m_tagSize)) return 0;
    const bool placeholder = std::memcmp(head, m_tag.data(), 3) == 0 &&
                             std::all_of(head + 4, head + m_tagSize, [](uint8_t b) { return b == 0; });
    m_tagPlace = placeholder ? tagPlace::ours : tagPlace::foreign;
    if (!placeholder) return 0;
  }
  return writeToFile(m_fd, m_tag.data(), m_tagSize, nullptr, 0);
}

void mergedMp3FileWriter::finish() {
  // After a failure nothing more is added: the file ends with the last whole frame written, and
  // its information frame tells what it holds.
  if (writeStatus() != 0) {
    writeTag();
    return;
  }
  uint8_t tail[7200];
  if (framesWritten() == 0) {
    // A recording without a single sample gets one silent sample: a file of frames players read
    // (a lone information frame is refused as no MP3 at all).
    const int silence[1] = {0};
    const int encoded = lame_encode_buffer_int(m_lame, silence, silence, 1, tail, int(sizeof tail));
    if (encoded > 0 && append(tail, size_t(encoded)) != 0) return;
  }
  const int flushed = lame_encode_flush(m_lame, tail, int(sizeof tail));
  // With the flushed frames the encoder's padding is known.
  if (flushed <= 0 || append(tail, size_t(flushed)) == 0) takeTag();
  writeTag();
}

}  // namespace recorder
