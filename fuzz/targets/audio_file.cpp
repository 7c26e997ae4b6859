// Sound files as the suite opens them for reading: the audio stand-in's file service identifies
// the file and its format and reads its packets to the end, and the recorder's file reader (what
// its player loads) reports length and format and seeks. The file is named ".wav", as the
// recorder's own recordings are.
// Playing a recording through the recorder's playback unit is recorder_player's.
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/support/FuzzTarget.h"
#include "platform/coreaudio/AudioFile.h"
#include "recorder/engine/commonAudioFileReader.h"

KAVRO_FUZZ_TARGET(audio_file) {
  const std::string path = kavro::fuzz::home() + "/input.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

  std::unique_ptr<coreaudio::AudioFile> file;
  if (coreaudio::AudioFile::open(path, file) == 0 && file) {
    const uint32_t maxPacket = file->maximumPacketSize();
    uint32_t cookieSize = 0;
    (void)file->getPropertyInfo(coreaudio::kAudioFilePropertyMagicCookieData, cookieSize);
    if (maxPacket > 0 && maxPacket <= 4096) {
      constexpr uint32_t kPackets = 512;
      std::vector<uint8_t> buffer(size_t(kPackets) * maxPacket);
      int64_t at = 0;
      // Every packet once; a file claims any count, so the reads stop at what is really there.
      for (int reads = 0; reads < 4096; ++reads) {
        uint32_t packets = kPackets, bytes = 0;
        const auto status = file->readPackets(false, bytes, nullptr, at, packets, buffer.data());
        at += packets;
        if (status != 0 || packets == 0) break;
      }
    }
  }
  try {
    recorder::commonAudioFileReader reader(path, "UTF-8");
    (void)reader.getTimeLength();
    reader.setCurrentPacketOffset(uint32_t(reader.getNumPackets() / 2));
    reader.setCurrentPacketOffset(UINT32_MAX);
  } catch (const recorder::audioFileReaderCreateException&) {
  }
  kavro::fuzz::endInput();
  return 0;
}
