#include "recorder/engine/commonAudioFileReader.h"

namespace recorder {

commonAudioFileReader::commonAudioFileReader(const std::string& path, const std::string&) : fileName(path) {
  const coreaudio::OSStatus status = coreaudio::AudioFileOpen(path, audioFile);
  if (status != coreaudio::noErr || !audioFile) throw audioFileReaderCreateException(status ? status : -1, path);
  fileFormat = audioFile->dataFormat();
  maxPacketSize = audioFile->maximumPacketSize();
  numPackets = audioFile->packetCount();
}

void commonAudioFileReader::setCurrentPacketOffset(uint32_t packet) {
  currentPacketOffset = numPackets > 0 && packet >= numPackets ? uint32_t(numPackets - 1) : packet;
}

double commonAudioFileReader::getTimeLength() const {
  if (fileFormat.mSampleRate <= 0) return 0;
  return double(numPackets * uint64_t(fileFormat.mFramesPerPacket)) / fileFormat.mSampleRate;
}

}  // namespace recorder
