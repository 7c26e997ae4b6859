// The file reader over the audio stand-in's file service: any file it opens (the recorder's own
// WAV files today) can be loaded into a playback unit.
#pragma once

#include <memory>
#include <string>

#include "platform/coreaudio/AudioFile.h"
#include "recorder/engine/baseAudioFileReader.h"

namespace recorder {

class audioFileReaderCreateException {
 public:
  audioFileReaderCreateException(int32_t errCode, std::string path) : errCode(errCode), path(std::move(path)) {}
  virtual ~audioFileReaderCreateException() = default;
  virtual int32_t getErrCode() const { return errCode; }
  const std::string& getPath() const { return path; }

 private:
  int32_t errCode;
  std::string path;
};

class commonAudioFileReader : public baseAudioFileReader {
 public:
  // `path` in `encoding` (callers pass "UTF-8"). Throws audioFileReaderCreateException with the
  // file service's status when the file cannot be opened.
  commonAudioFileReader(const std::string& path, const std::string& encoding);

  const std::string& getFileName() const override { return fileName; }
  const coreaudio::AudioStreamBasicDescription& getFileFormat() const override { return fileFormat; }
  // Limited to the last packet when the file has packets.
  void setCurrentPacketOffset(uint32_t packet) override;
  uint32_t getCurrentPacketOffset() const override { return currentPacketOffset; }
  uint64_t getNumPackets() const override { return numPackets; }
  uint32_t getMaxPacketSize() const override { return maxPacketSize; }
  double getTimeLength() const override;

 private:
  std::string fileName;
  std::unique_ptr<coreaudio::AudioFile> audioFile;
  coreaudio::AudioStreamBasicDescription fileFormat;
  uint64_t numPackets = 0;
  uint32_t maxPacketSize = 0;
  uint32_t currentPacketOffset = 0;
};

}  // namespace recorder
