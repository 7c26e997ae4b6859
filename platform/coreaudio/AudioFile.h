// Audio file reading. The media library identifies the file and its audio stream. Uncompressed
// PCM (WAV and the like) is read as packets of one frame each. MP3 and AAC (in an MPEG-4 file)
// are read as their compressed packets, each with its description, for a converter to decode;
// the packet table is made when the file is opened, so every packet is addressable and reading
// goes straight to the file. Other compressed streams give kAudioFileUnsupportedDataFormatError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

using AudioFilePropertyID = uint32_t;
constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = fourCC("dfmt");              // AudioStreamBasicDescription
constexpr AudioFilePropertyID kAudioFilePropertyMaximumPacketSize = fourCC("psze");       // uint32_t bytes
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = fourCC("pcnt");    // uint64_t packets
constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCC("mgic");         // bytes; only AAC has one

class AudioFile {
 public:
  // Opens the file at a POSIX path (UTF-8) for reading. kAudioFileFileNotFoundError when it
  // does not exist, kAudioFilePermissionsError when it cannot be read,
  // kAudioFileUnsupportedFileTypeError when the media library does not know it.
  static OSStatus open(const std::string& path, std::unique_ptr<AudioFile>& out);
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  const AudioStreamBasicDescription& dataFormat() const;
  uint32_t maximumPacketSize() const;
  uint64_t packetCount() const;
  const std::string& path() const;

  // The codec's set-up bytes (AAC: its AudioSpecificConfig); empty when the stream has none.
  const std::vector<uint8_t>& magicCookie() const;

  // Property access by code, for code written in the audio system's terms; ioSize must be at
  // least the value's size (kAudioFileUnsupportedPropertyError for unknown codes, and for "mgic"
  // on a stream without a cookie).
  OSStatus getPropertyInfo(AudioFilePropertyID id, uint32_t& outSize) const;
  OSStatus getProperty(AudioFilePropertyID id, uint32_t& ioSize, void* outData) const;

  // Reads up to ioNumPackets packets starting at inStartingPacket into outBuffer (room for
  // ioNumPackets * maximumPacketSize() bytes). On return ioNumPackets and outNumBytes say what
  // was read. Fewer packets than asked (none at the end) give kAudioFileEndOfFileError; a start
  // beyond the end gives kAudioFileInvalidPacketOffsetError; an I/O failure its own status.
  // outPacketDescriptions (room for ioNumPackets) receives where each packet lies in outBuffer;
  // PCM needs none (it may be null), compressed streams need them to be decoded.
  OSStatus readPackets(bool useCache, uint32_t& outNumBytes, AudioStreamPacketDescription* outPacketDescriptions,
                       int64_t inStartingPacket, uint32_t& ioNumPackets, void* outBuffer);

  struct Impl;

 private:
  explicit AudioFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

inline OSStatus AudioFileOpen(const std::string& path, std::unique_ptr<AudioFile>& out) {
  return AudioFile::open(path, out);
}

}  // namespace coreaudio
