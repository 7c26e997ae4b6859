// The WAV writer: uncompressed PCM in a RIFF/WAVE file. The header's two size fields follow the
// data while recording (the core asks for it twice a second and whenever the writing comes to
// rest) and are set for good at close, so the file is valid at every moment up to the last half
// second, and after a failed write up to the last whole frame that reached it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/engine/mergedFileWriter.h"

namespace recorder {

class mergedWavFileWriter : public mergedFileWriter {
 public:
  static constexpr uint32_t kHeaderBytes = 44;

  // `path` in `encoding` (callers pass "UTF-8"); channels 1 or 2, bits 8, 16 or 32.
  // Throws outputAudioFileException: -48 when the file exists (it is left untouched),
  // -38 when it cannot be created, -50 when the writer cannot be set up.
  mergedWavFileWriter(const std::string& path, const std::string& encoding, uint32_t channels,
                      uint32_t bitsPerSample, uint32_t sampleRate);
  ~mergedWavFileWriter() override;

  // Writes the RIFF and data sizes from the file's current length (whole frames; a partial frame
  // a failed write left at the end is cut off).
  int32_t updateSize();
  const std::string& getPath() const { return m_path; }

  static coreaudio::AudioStreamBasicDescription makeClientFormat(uint32_t channels, uint32_t bitsPerSample,
                                                                 uint32_t sampleRate);

 protected:
  int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) override;
  int32_t updateHeader() override { return updateSize(); }

 private:
  std::string m_path;
  int m_fd = -1;
  uint64_t m_dataBytes = 0;
  std::vector<uint8_t> m_interleaved;  // one block, allocated once
};

}  // namespace recorder
