// The file reader over the audio stand-in's file service: the recorder's WAV, MP3 and M4A files
// (and any other file of those kinds) can be loaded into a playback unit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioFile.h"
#include "recorder/engine/baseAudioFileReader.h"

namespace recorder {

class audioFileReaderCreateException {
 public:
  audioFileReaderCreateException(int32_t errCode, std::string path) : errCode(errCode), path(std::move(path)) {}
  virtual ~audioFileReaderCreateException() = default;
  virtual int32_t getErrCode() const { return errCode; }
  const std::string& getPath() const { return path; }
  // Why the file cannot be read, in words ("no such file", "damaged, or holds no sound", ...).
  std::string describe() const { return describe(errCode); }
  static std::string describe(int32_t status);

 private:
  int32_t errCode;
  std::string path;
};

class commonAudioFileReader : public baseAudioFileReader {
 public:
  // `path` in `encoding` (callers pass "UTF-8"). Throws audioFileReaderCreateException with the
  // file service's status when the file cannot be opened: not found, not readable, not a sound
  // file, a kind of sound it does not decode, or damaged.
  commonAudioFileReader(const std::string& path, const std::string& encoding);

  int32_t read(uint32_t* ioNumPackets, coreaudio::AudioBufferList* data,
               coreaudio::AudioStreamPacketDescription** outDescriptions, void* userData) override;
  const std::string& getFileName() const override { return fileName; }
  const coreaudio::AudioStreamBasicDescription& getFileFormat() const override { return fileFormat; }
  uint32_t getMagicCookieData(void* dst) const override;
  // Limited to the last packet when the file has packets.
  int32_t setCurrentPacketOffset(uint32_t packet) override;
  uint32_t getCurrentPacketOffset() const override { return currentPacketOffset; }
  uint64_t getNumPackets() const override { return numPackets; }
  uint32_t getMaxPacketSize() const override { return maxPacketSize; }
  double getTimeLength() const override;

 private:
  std::string fileName;
  std::unique_ptr<coreaudio::AudioFile> audioFile;
  coreaudio::AudioStreamBasicDescription fileFormat;
  std::vector<uint8_t> magicCookie;
  uint64_t numPackets = 0;
  uint32_t maxPacketSize = 0;
  uint32_t currentPacketOffset = 0;
  std::vector<uint8_t> readBuffer;  // grows to the largest request, then is reused
  coreaudio::AudioStreamPacketDescription packetDesc;
};

}  // namespace recorder
