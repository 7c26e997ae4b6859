// recmix [--mp3|--m4a] NEAR.wav FAR.wav OUT
//
// Pushes two sound files through the recorder's own recording path (two sources, their format
// converters, the merging writer) as fast as the machine allows, so that the engine can be timed
// as a whole process. A WAV gets the near file's sample rate, the larger channel count of the two
// and 16-bit samples, as a recording would; --mp3 and --m4a write as the recorder does with its
// default settings for them (stereo, 44.1 kHz, MP3 at 128 kbit/s).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioFile.h"
#include "recorder/app/recSettings.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "recorder/engine/mergedM4aFileWriter.h"
#include "recorder/engine/mergedMp3FileWriter.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"

namespace {

using namespace coreaudio;

constexpr uint32_t kCycleFrames = 1024;
constexpr const char* kUsage =
    "usage: recmix [--mp3|--m4a] NEAR.wav FAR.wav OUT   mixes two sound files as the recorder would (WAV, or MP3 "
    "or M4A as the recorder's defaults)\n";

// Why a sound file could not be read, in words. recmix reads uncompressed sound only.
std::string readFailure(OSStatus status) {
  return status == kAudioFileUnsupportedDataFormatError ? "compressed sound; only uncompressed PCM can be read"
                                                        : recorder::audioFileReaderCreateException::describe(status);
}

// Why the output file could not be made or written, in words.
std::string writeFailure(int32_t status) {
  switch (status) {
    case recorder::kOutputFileExists: return "the file exists already (it is left as it is)";
    case recorder::kOutputFileNotCreated: return "the file cannot be created";
    case recorder::kWriterInitFailed: return "the writer cannot be set up";
    case recorder::kOutputDiskFull: return "no room left (the disk is full or the file reached its size limit)";
    case recorder::kOutputFileWriteFailed: return "write error";
    default: return "unexpected error " + std::to_string(status);
  }
}

// One side of the "call": a file read cycle by cycle, as a device would deliver it.
class fileSource : public recorder::audioSource {
 public:
  fileSource(const char* path, std::unique_ptr<AudioFile> file) : m_path(path), m_file(std::move(file)) {
    streamFormat.reset(new AudioStreamBasicDescription(m_file->dataFormat()));
    m_buffer.resize(size_t(kCycleFrames) * m_file->maximumPacketSize());
  }
  bool done() const { return m_done; }
  const char* path() const { return m_path; }
  // The status of a failed read, 0 when the file was read to its end.
  OSStatus readStatus() const { return m_readStatus; }

  // Hands the next cycle to the writer: the writer's status, or 0 when the file is exhausted or
  // could not be read (readStatus()).
  int32_t feed(recorder::mergedFileWriter& writer) {
    uint32_t bytes = 0, packets = kCycleFrames;
    const OSStatus status = m_file->readPackets(false, bytes, nullptr, m_next, packets, m_buffer.data());
    if (packets == 0 || (status != noErr && status != kAudioFileEndOfFileError)) {
      m_done = true;
      if (status != kAudioFileEndOfFileError) m_readStatus = status;
      writer.stop(this);
      return 0;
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
  const char* m_path;
  std::unique_ptr<AudioFile> m_file;
  std::vector<uint8_t> m_buffer;
  int64_t m_next = 0;
  bool m_done = false;
  OSStatus m_readStatus = noErr;
};

std::unique_ptr<AudioFile> openOrSay(const char* path) {
  std::unique_ptr<AudioFile> file;
  OSStatus status = AudioFile::open(path, file);
  if (status == noErr && file->dataFormat().mFormatID != kAudioFormatLinearPCM) {
    file.reset();
    status = kAudioFileUnsupportedDataFormatError;
  }
  if (status != noErr) std::fprintf(stderr, "recmix: cannot read %s: %s\n", path, readFailure(status).c_str());
  return file;
}

// The writer for OUT: the file type's, with the recorder's settings for it.
std::unique_ptr<recorder::mergedFileWriter> makeWriter(const std::string& type, const std::string& out,
                                                       uint32_t channels, uint32_t rate) {
  const recorder::recSettings defaults;
  if (type == "MP3")
    return std::make_unique<recorder::mergedMp3FileWriter>(out, "UTF-8", defaults.channels, defaults.sampleRate,
                                                           defaults.bitrate, recorder::kMp3Quality);
  if (type == "M4A") {
    const auto slash = out.rfind('/');
    return std::make_unique<recorder::mergedM4aFileWriter>(slash == std::string::npos ? "." : out.substr(0, slash),
                                                           out.substr(slash + 1), defaults.channels,
                                                           defaults.sampleRate);
  }
  return std::make_unique<recorder::mergedWavFileWriter>(out, "UTF-8", channels, 16, rate);
}

}  // namespace

int main(int argc, char** argv) {
  std::string type = "WAV";
  std::vector<char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--mp3") == 0)
      type = "MP3";
    else if (std::strcmp(argv[i], "--m4a") == 0)
      type = "M4A";
    else if (std::strncmp(argv[i], "--", 2) == 0)
      paths.clear(), paths.resize(4);  // an option recmix does not know: the usage
    else
      paths.push_back(argv[i]);
  }
  if (paths.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* nearPath = paths[0];
  const char* farPath = paths[1];
  const char* outPath = paths[2];
  // A file size limit fails the write, which is reported, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  auto nearFile = openOrSay(nearPath);
  auto farFile = openOrSay(farPath);
  if (!nearFile || !farFile) return 1;
  uint32_t rate = uint32_t(nearFile->dataFormat().mSampleRate);
  const uint32_t channels =
      std::max(nearFile->dataFormat().mChannelsPerFrame, farFile->dataFormat().mChannelsPerFrame) > 1 ? 2 : 1;
  fileSource nearSide(nearPath, std::move(nearFile)), farSide(farPath, std::move(farFile));

  const auto start = std::chrono::steady_clock::now();
  uint64_t frames = 0;
  int32_t status = 0;
  try {
    const std::unique_ptr<recorder::mergedFileWriter> out = makeWriter(type, outPath, channels, rate);
    recorder::mergedFileWriter& writer = *out;
    rate = uint32_t(writer.getClientFormat().mSampleRate);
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
    std::fprintf(stderr, "recmix: cannot create %s: %s\n", outPath, writeFailure(e.getErrCode()).c_str());
    return 1;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const fileSource* side : {&nearSide, &farSide})
    if (side->readStatus() != noErr) {
      std::fprintf(stderr, "recmix: cannot read %s: %s\n", side->path(), readFailure(side->readStatus()).c_str());
      return 1;
    }
  if (status != 0) {
    std::fprintf(stderr, "recmix: cannot write %s: %s\n", outPath, writeFailure(status).c_str());
    return 1;
  }
  const double seconds = double(frames) / rate;
  std::printf("recmix: %.3f s of audio in %.3f s (%.0f times real time)\n", seconds, elapsed,
              elapsed > 0 ? seconds / elapsed : 0.0);
  return 0;
}
