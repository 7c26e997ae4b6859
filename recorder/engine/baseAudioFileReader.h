// What the playback unit reads a recording through: the file's format, its packets one request
// at a time, and the position of the next packet.
#pragma once

#include <cstdint>
#include <string>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

class baseAudioFileReader {
 public:
  virtual ~baseAudioFileReader() = default;

  // Delivers the next packets in the first buffer of `data` (which points into the reader's own
  // memory until the next read). `ioNumPackets`: packets wanted in, packets delivered out; none
  // at the end of the file. `outDescriptions`, when not null, receives null for constant-rate
  // files and the description of the one delivered packet for variable-rate ones.
  virtual int32_t read(uint32_t* ioNumPackets, coreaudio::AudioBufferList* data,
                       coreaudio::AudioStreamPacketDescription** outDescriptions, void* userData) = 0;
  virtual const std::string& getFileName() const = 0;
  virtual const coreaudio::AudioStreamBasicDescription& getFileFormat() const = 0;
  // Copies the magic cookie to `dst` when not null; returns its size (0: the file has none).
  virtual uint32_t getMagicCookieData(void* dst) const = 0;
  virtual int32_t setCurrentPacketOffset(uint32_t packet) = 0;
  virtual uint32_t getCurrentPacketOffset() const = 0;
  virtual uint64_t getNumPackets() const = 0;
  virtual uint32_t getMaxPacketSize() const = 0;
  // Seconds: packets x frames per packet / sample rate.
  virtual double getTimeLength() const = 0;
};

}  // namespace recorder
