// recmix NEAR.wav FAR.wav OUT.wav
//
// Pushes two sound files through the recorder's own recording path (two sources, their format
// converters, the merging WAV writer) as fast as the machine allows, so that the engine can be
// timed as a whole process. OUT.wav gets the near file's sample rate, the larger channel count of
// the two and 16-bit samples, as a recording would.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioFile.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/outputAudioFileException.h"

namespace {

using namespace coreaudio;

constexpr uint32_t kCycleFrames = 1024;

// One side of the "call": a file read cycle by cycle, as a device would deliver it.
class fileSource : public recorder::audioSource {
 public:
  explicit fileSource(std::unique_ptr<AudioFile> file) : m_file(std::move(file)) {
    streamFormat.reset(new AudioStreamBasicDescription(m_file->dataFormat()));
    m_buffer.resize(size_t(kCycleFrames) * m_file->maximumPacketSize());
  }
  bool done() const { return m_done; }

  // Hands the next cycle to the writer; false when the file is exhausted or failed.
  int32_t feed(recorder::mergedWavFileWriter& writer) {
    uint32_t bytes = 0, packets = kCycleFrames;
    const OSStatus status = m_file->readPackets(false, bytes, nullptr, m_next, packets, m_buffer.data());
    if (packets == 0 || (status != noErr && status != kAudioFileEndOfFileError)) {
      m_done = true;
      writer.stop(this);
      return status == kAudioFileEndOfFileError ? 0 : status;
    }
    m_next += packets;
    // Room for the converted cycle, whatever the rate change.
    const double ratio = writer.getClientFormat().mSampleRate / streamFormat->mSampleRate;
    writer.waitForRoom(this, uint32_t(packets * ratio) + 64, std::chrono::seconds(10));
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = streamFormat->mChannelsPerFrame;
    list.mBuffers[0].mDataByteSize = bytes;
    list.mBuffers[0].mData = m_buffer.data();
    uint32_t flags = 0;
    AudioTimeStamp stamp;
    stamp.mSampleTime = double(m_next - packets);
    return writer.process(this, &flags, &stamp, 1, packets, &list);
  }

 private:
  std::unique_ptr<AudioFile> m_file;
  std::vector<uint8_t> m_buffer;
  int64_t m_next = 0;
  bool m_done = false;
};

std::unique_ptr<AudioFile> openOrSay(const char* path) {
  std::unique_ptr<AudioFile> file;
  const OSStatus status = AudioFile::open(path, file);
  if (status != noErr) std::fprintf(stderr, "recmix: cannot read %s (status %d)\n", path, int(status));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: recmix NEAR.wav FAR.wav OUT.wav\n");
    return 2;
  }
  auto nearFile = openOrSay(argv[1]);
  auto farFile = openOrSay(argv[2]);
  if (!nearFile || !farFile) return 1;
  const uint32_t rate = uint32_t(nearFile->dataFormat().mSampleRate);
  const uint32_t channels =
      std::max(nearFile->dataFormat().mChannelsPerFrame, farFile->dataFormat().mChannelsPerFrame) > 1 ? 2 : 1;
  fileSource nearSide(std::move(nearFile)), farSide(std::move(farFile));

  const auto start = std::chrono::steady_clock::now();
  uint64_t frames = 0;
  int32_t status = 0;
  try {
    recorder::mergedWavFileWriter writer(argv[3], "UTF-8", channels, 16, rate);
    writer.prepare(&nearSide);
    writer.prepare(&farSide);
    while (status == 0 && (!nearSide.done() || !farSide.done())) {
      if (!nearSide.done()) status = nearSide.feed(writer);
      if (status == 0 && !farSide.done()) status = farSide.feed(writer);
    }
    writer.waitUntilWritten();
    if (status == 0) status = writer.writeStatus();
    frames = writer.framesWritten();
  } catch (const recorder::outputAudioFileException& e) {
    std::fprintf(stderr, "recmix: cannot create %s (status %d)\n", argv[3], int(e.getErrCode()));
    return 1;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "recmix: recording failed (status %d)\n", int(status));
    return 1;
  }
  const double seconds = double(frames) / rate;
  std::printf("recmix: %.3f s of audio in %.3f s (%.0f times real time)\n", seconds, elapsed,
              elapsed > 0 ? seconds / elapsed : 0.0);
  return 0;
}
