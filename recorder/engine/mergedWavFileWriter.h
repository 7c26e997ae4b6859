// The WAV writer: uncompressed PCM in a RIFF/WAVE file. The header's two size fields are patched
// whenever the writing comes to rest (every source paused or stopped) and at close, so a stopped
// recording always leaves a valid file.
#pragma once

#include <cstdint>
#include <cstdio>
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

  // Writes the RIFF and data sizes from the file's current length; keeps the write position.
  int32_t updateSize();
  const std::string& getPath() const { return m_path; }

  static coreaudio::AudioStreamBasicDescription makeClientFormat(uint32_t channels, uint32_t bitsPerSample,
                                                                 uint32_t sampleRate);

 protected:
  int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) override;
  int32_t syncPoint() override { return updateSize(); }

 private:
  std::string m_path;
  std::FILE* m_file = nullptr;
  uint64_t m_dataBytes = 0;
  std::vector<uint8_t> m_interleaved;  // one block, allocated once
};

}  // namespace recorder
