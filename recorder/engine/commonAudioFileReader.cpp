#include "recorder/engine/commonAudioFileReader.h"

#include <algorithm>

namespace recorder {

using namespace coreaudio;

std::string audioFileReaderCreateException::describe(int32_t status) {
  switch (status) {
    case kAudioFileFileNotFoundError: return "no such file";
    case kAudioFilePermissionsError: return "permission denied";
    case kAudioFileUnsupportedFileTypeError: return "not a sound file that can be read";
    case kAudioFileUnsupportedDataFormatError: return "a kind of sound that cannot be decoded (WAV, MP3 and M4A can)";
    case kAudioFileInvalidFileError: return "damaged, or it holds no sound";
    case kAudioFileIOError: return "read error";
    default: return "unexpected error " + std::to_string(status);
  }
}

commonAudioFileReader::commonAudioFileReader(const std::string& path, const std::string&) : fileName(path) {
  const OSStatus status = AudioFileOpen(path, audioFile);
  if (status != noErr || !audioFile) throw audioFileReaderCreateException(status ? status : kAudioFileIOError, path);
  fileFormat = audioFile->dataFormat();
  maxPacketSize = audioFile->maximumPacketSize();
  numPackets = audioFile->packetCount();
  magicCookie = audioFile->magicCookie();
}

uint32_t commonAudioFileReader::getMagicCookieData(void* dst) const {
  if (dst && !magicCookie.empty()) std::copy(magicCookie.begin(), magicCookie.end(), static_cast<uint8_t*>(dst));
  return uint32_t(magicCookie.size());
}

int32_t commonAudioFileReader::setCurrentPacketOffset(uint32_t packet) {
  currentPacketOffset = numPackets > 0 && packet >= numPackets ? uint32_t(numPackets - 1) : packet;
  return 0;
}

double commonAudioFileReader::getTimeLength() const {
  if (fileFormat.mSampleRate <= 0) return 0;
  return double(numPackets * uint64_t(fileFormat.mFramesPerPacket)) / fileFormat.mSampleRate;
}

int32_t commonAudioFileReader::read(uint32_t* ioNumPackets, AudioBufferList* data,
                                    AudioStreamPacketDescription** outDescriptions, void*) {
  data->mBuffers[0].mData = nullptr;
  data->mBuffers[0].mDataByteSize = 0;
  if (outDescriptions) *outDescriptions = nullptr;
  const uint64_t left = numPackets > currentPacketOffset ? numPackets - currentPacketOffset : 0;
  // Variable-rate files go one packet per request, each with its description.
  const bool variable = fileFormat.mBytesPerPacket == 0;
  uint32_t packets = uint32_t(std::min<uint64_t>(variable ? std::min<uint32_t>(*ioNumPackets, 1) : *ioNumPackets, left));
  *ioNumPackets = 0;
  if (packets == 0) return 0;
  const size_t bytes = size_t(packets) * maxPacketSize;
  if (readBuffer.size() < bytes) readBuffer.resize(bytes);
  uint32_t got = 0;
  const OSStatus status = audioFile->readPackets(false, got, variable ? &packetDesc : nullptr,
                                                 int64_t(currentPacketOffset), packets, readBuffer.data());
  if (status != noErr && status != kAudioFileEndOfFileError) return status;
  currentPacketOffset += packets;
  *ioNumPackets = packets;
  data->mBuffers[0].mData = readBuffer.data();
  data->mBuffers[0].mDataByteSize = got;
  if (outDescriptions && variable && packets > 0) *outDescriptions = &packetDesc;
  return 0;
}

}  // namespace recorder
