// The MP3 writer: the merged samples encoded by LAME at a constant bit rate. The file holds
// nothing but the encoder's output, in the order produced. The encoder's information frame at
// the start (length, encoder delay and padding, for exact durations in players) is filled in
// with what the file holds each time the file is brought up to date, twice a second, and once
// more at the end, however the recording ends: a killed recording has it too.
// Every write is whole frames: a write that fails part way is cut back, so the file always ends
// on a frame boundary and plays as far as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/engine/mergedFileWriter.h"

struct lame_global_struct;

namespace recorder {

class mergedMp3FileWriter : public mergedFileWriter {
 public:
  // `path` in `encoding` (callers pass "UTF-8"); channels 1 (mono) or 2 (joint stereo); the bit
  // rate in kbit/s; quality a LAME quality (the recorder passes 2). Where the sample rate cannot
  // carry the bit rate, LAME takes the nearest it can. Throws outputAudioFileException: -50 when
  // the encoder refuses its parameters, -48 when the file exists (it is left untouched), -38 when
  // it cannot be created.
  mergedMp3FileWriter(const std::string& path, const std::string& encoding, uint32_t channels, uint32_t sampleRate,
                      uint32_t bitrate, uint32_t quality);
  ~mergedMp3FileWriter() override;

  const std::string& getPath() const { return m_path; }
  // What the encoder chose: the bit rate (kbit/s) and sample rate of the file.
  int encodedBitrate() const;
  int encodedSampleRate() const;

 protected:
  int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) override;
  // Writes the information frame of what the file holds.
  int32_t updateHeader() override;

 private:
  // Appends encoder output; a failed write is cut back to where the file ended before.
  int32_t append(const uint8_t* bytes, size_t count);
  void finish();
  // The encoder's information frame for what it has made so far, into m_tag.
  void takeTag();
  // Puts m_tag over the frame LAME left for it at the file's start (only there: a file that
  // starts otherwise is left alone).
  int32_t writeTag();

  std::string m_path;
  lame_global_struct* m_lame = nullptr;
  int m_fd = -1;
  int64_t m_end = 0;               // bytes written, all whole frames
  std::vector<uint8_t> m_encoded;  // one block's output, allocated once
  std::vector<uint8_t> m_tag;      // the information frame of what the file holds
  size_t m_tagSize = 0;
  enum class tagPlace { unchecked, ours, foreign } m_tagPlace = tagPlace::unchecked;
};

}  // namespace recorder
