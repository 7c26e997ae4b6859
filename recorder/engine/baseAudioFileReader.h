// What the playback unit reads a recording through. Today the reader opens the file and tells
// its format, length and position; reading packets comes with the playback work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

class baseAudioFileReader {
 public:
  virtual ~baseAudioFileReader() = default;

  virtual const std::string& getFileName() const = 0;
  virtual const coreaudio::AudioStreamBasicDescription& getFileFormat() const = 0;
  virtual void setCurrentPacketOffset(uint32_t packet) = 0;
  virtual uint32_t getCurrentPacketOffset() const = 0;
  virtual uint64_t getNumPackets() const = 0;
  virtual uint32_t getMaxPacketSize() const = 0;
  // Seconds: packets x frames per packet / sample rate.
  virtual double getTimeLength() const = 0;
};

}  // namespace recorder
