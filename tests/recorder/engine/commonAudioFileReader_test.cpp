// The file reader over files made by ffmpeg: WAV, MP3 and M4A read as their packets, the
// position and length, and damaged or foreign files refused with a status that says why.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "recorder/engine/commonAudioFileReader.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;
using namespace coreaudio;

using test::file;

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t openStatus(const fs::path& path) {
  try {
    commonAudioFileReader reader(path.string(), "UTF-8");
    return 0;
  } catch (const audioFileReaderCreateException& e) {
    EXPECT_EQ(e.getPath(), path.string());
    EXPECT_FALSE(e.describe().empty());
    return e.getErrCode();
  }
}

TEST(commonAudioFileReaderTest, ReadsTheFormatLengthAndPacketsOfEachKind) {
  struct Case {
    std::string name, codec;
    uint32_t formatID, framesPerPacket;
    bool cookie;
  };
  const Case cases[] = {
      {"a.wav", "-c:a pcm_s16le", kAudioFormatLinearPCM, 1, false},
      {"a.mp3", "-c:a libmp3lame -b:a 128k", kAudioFormatMPEGLayer3, 1152, false},
      {"a.m4a", "-c:a aac", kAudioFormatMPEG4AAC, 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::makeTone(file(c.name), 2.0, 44100, 2, c.codec));
    commonAudioFileReader reader(file(c.name).string(), "UTF-8");
    const AudioStreamBasicDescription& f = reader.getFileFormat();
    EXPECT_EQ(f.mFormatID, c.formatID);
    EXPECT_EQ(f.mSampleRate, 44100);
    EXPECT_EQ(f.mChannelsPerFrame, 2u);
    EXPECT_EQ(f.mFramesPerPacket, c.framesPerPacket);
    // Two seconds, give or take the encoder's first and last packet.
    EXPECT_NEAR(reader.getTimeLength(), 2.0, 0.06);
    EXPECT_EQ(reader.getMagicCookieData(nullptr) > 0, c.cookie);

    // Read to the end: constant-rate files in the packets asked for, the others one packet per
    // request, each with its description; the packets add up to the count.
    uint64_t packets = 0;
    uint32_t reads = 0;
    for (;;) {
      AudioBufferList list;
      list.mNumberBuffers = 1;
      AudioStreamPacketDescription* description = reinterpret_cast<AudioStreamPacketDescription*>(1);
      uint32_t n = 4096;
      ASSERT_EQ(reader.read(&n, &list, &description, nullptr), 0);
      if (n == 0) {
        EXPECT_EQ(list.mBuffers[0].mData, nullptr);
        break;
      }
      ++reads;
      packets += n;
      ASSERT_NE(list.mBuffers[0].mData, nullptr);
      if (c.framesPerPacket == 1) {
        EXPECT_EQ(description, nullptr);
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, n * 4);
      } else {
        ASSERT_EQ(n, 1u);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->mDataByteSize, list.mBuffers[0].mDataByteSize);
        EXPECT_LE(description->mDataByteSize, reader.getMaxPacketSize());
        // Every packet starts with what its kind starts with: an MP3 frame's sync word.
        if (c.formatID == kAudioFormatMPEGLayer3) {
          EXPECT_EQ(static_cast<const uint8_t*>(list.mBuffers[0].mData)[0], 0xFF);
        }
      }
    }
    EXPECT_EQ(packets, reader.getNumPackets());
    EXPECT_EQ(reader.getCurrentPacketOffset(), reader.getNumPackets());
    if (c.framesPerPacket == 1) { EXPECT_EQ(reads, 22u); }  // 88200 packets in requests of 4096
  }
}

TEST(commonAudioFileReaderTest, PositionsAreKeptInsideTheFile) {
  ASSERT_TRUE(test::makeTone(file("s.wav"), 1.0, 44100, 2, "-c:a pcm_s16le"));
  commonAudioFileReader reader(file("s.wav").string(), "UTF-8");
  EXPECT_EQ(reader.getNumPackets(), 44100u);
  EXPECT_DOUBLE_EQ(reader.getTimeLength(), 1.0);
  reader.setCurrentPacketOffset(43100);
  AudioBufferList list;
  uint32_t n = 4096;
  ASSERT_EQ(reader.read(&n, &list, nullptr, nullptr), 0);
  EXPECT_EQ(n, 1000u);
  n = 4096;
  ASSERT_EQ(reader.read(&n, &list, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0u);
  reader.setCurrentPacketOffset(1u << 30);
  EXPECT_EQ(reader.getCurrentPacketOffset(), 44099u);
}

TEST(commonAudioFileReaderTest, RefusesWhatItCannotPlayWithAStatusThatSaysWhy) {
  ASSERT_TRUE(test::makeTone(file("good.m4a"), 1.0, 44100, 2, "-c:a aac"));
  ASSERT_TRUE(test::makeTone(file("good.mp3"), 1.0, 44100, 2, "-c:a libmp3lame"));
  ASSERT_TRUE(test::makeTone(file("flac.flac"), 1.0, 44100, 2, "-c:a flac"));
  ASSERT_TRUE(test::makeTone(file("front.m4a"), 1.0, 44100, 2, "-c:a aac -movflags +faststart"));
  const auto m4a = readBytes(file("good.m4a"));
  const auto front = readBytes(file("front.m4a"));
  const auto mp3 = readBytes(file("good.mp3"));
  std::mt19937 random(7);
  std::vector<uint8_t> noise(20000);
  for (auto& b : noise) b = uint8_t(random());

  writeBytes(file("empty.MP3"), {});
  writeBytes(file("noise.MP3"), noise);
  writeBytes(file("text.WAV"), std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  // An M4A whose sample table is gone (cut before its end), and one whose packets were cut off.
  writeBytes(file("cut.M4A"), std::vector<uint8_t>(m4a.begin(), m4a.begin() + m4a.size() / 2));
  writeBytes(file("truncated.M4A"), std::vector<uint8_t>(front.begin(), front.begin() + front.size() / 2));
  // Only the head of an MP3 frame survives; a tag that announces an MP3 and then no frame.
  writeBytes(file("stub.MP3"), std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3));
  std::vector<uint8_t> tagged{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
  tagged.insert(tagged.end(), noise.begin(), noise.end());
  writeBytes(file("tagged.MP3"), tagged);
  // 8-bit mono PCM that claims 544 MHz: no recording has that rate.
  std::vector<uint8_t> fast{'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 1, 0, 0x1f, 0x71, 0x74, 0x20, 0x1f, 0x71, 0x74, 0x20, 1, 0, 8, 0,
                            'd', 'a', 't', 'a', 8, 0, 0, 0};
  fast.insert(fast.end(), 8, 0x80);
  writeBytes(file("fast.WAV"), fast);

  struct Case {
    std::string name;
    int32_t status;
  };
  const Case cases[] = {
      {"missing.WAV", kAudioFileFileNotFoundError},
      {"empty.MP3", kAudioFileUnsupportedFileTypeError},
      {"noise.MP3", kAudioFileUnsupportedFileTypeError},
      {"text.WAV", kAudioFileUnsupportedFileTypeError},
      {"cut.M4A", kAudioFileUnsupportedFileTypeError},
      {"truncated.M4A", kAudioFileInvalidFileError},
      {"stub.MP3", kAudioFileUnsupportedFileTypeError},
      {"tagged.MP3", kAudioFileUnsupportedFileTypeError},
      {"flac.flac", kAudioFileUnsupportedDataFormatError},
      {"fast.WAV", kAudioFileUnsupportedDataFormatError},
  };
  for (const Case& c : cases) EXPECT_EQ(openStatus(file(c.name)), c.status) << c.name;
}

TEST(commonAudioFileReaderTest, DamageInsideAnMp3IsSkippedUpToTheNextFrames) {
  ASSERT_TRUE(test::makeTone(file("clean.mp3"), 2.0, 44100, 2, "-c:a libmp3lame -b:a 128k"));
  auto bytes = readBytes(file("clean.mp3"));
  commonAudioFileReader clean(file("clean.mp3").string(), "UTF-8");
  // A run of garbage over the middle: about ten frames are lost, none of it is read as a frame.
  std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() / 2 + 4000, uint8_t(0x5A));
  writeBytes(file("damaged.mp3"), bytes);
  commonAudioFileReader damaged(file("damaged.mp3").string(), "UTF-8");
  EXPECT_LT(damaged.getNumPackets(), clean.getNumPackets());
  EXPECT_GT(damaged.getNumPackets(), clean.getNumPackets() - 12);
  for (uint32_t i = 0; i < damaged.getNumPackets(); ++i) {
    AudioBufferList list;
    AudioStreamPacketDescription* description = nullptr;
    uint32_t n = 1;
    ASSERT_EQ(damaged.read(&n, &list, &description, nullptr), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(static_cast<const uint8_t*>(list.mBuffers[0].mData)[0], 0xFF) << i;
  }
}

}  // namespace
}  // namespace recorder
