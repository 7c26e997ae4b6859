// Audio file reading. The media library identifies the file and its audio stream; uncompressed
// PCM (WAV and the like) is read as packets of one frame each, straight from the file, which
// allocates nothing. Compressed streams are not read yet (kAudioFileUnsupportedDataFormatError).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

using AudioFilePropertyID = uint32_t;
constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = fourCC("dfmt");              // AudioStreamBasicDescription
constexpr AudioFilePropertyID kAudioFilePropertyMaximumPacketSize = fourCC("psze");       // uint32_t bytes
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = fourCC("pcnt");    // uint64_t packets
constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCC("mgic");         // bytes; PCM has none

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

  // Property access by code, for code written in the audio system's terms; ioSize must be the
  // value's size (kAudioFileUnsupportedPropertyError for unknown codes, including "mgic" on PCM).
  OSStatus getPropertyInfo(AudioFilePropertyID id, uint32_t& outSize) const;
  OSStatus getProperty(AudioFilePropertyID id, uint32_t& ioSize, void* outData) const;

  // Reads up to ioNumPackets packets starting at inStartingPacket into outBuffer (room for
  // ioNumPackets * maximumPacketSize() bytes). On return ioNumPackets and outNumBytes say what
  // was read. Fewer packets than asked (none at the end) give kAudioFileEndOfFileError; a start
  // beyond the end gives kAudioFileInvalidPacketOffsetError; an I/O failure its own status.
  // Packet descriptions are not needed for PCM (outPacketDescriptions may be null).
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
