/*
 * Runs the WAV writer on real files and checks the bytes it leaves: the 44-byte header, the mixed
 * samples and the sizes. The sources are fakes that push blocks into the writer, which queues them
 * and writes them out separately, so a file may only be read after waitUntilWritten() or once the
 * writer is destroyed. That is why many writers here live in an inner block that ends before the
 * file is read. Sources are announced with prepare() before their first block, so that the writer
 * knows whom to mix.
 */
#include "recorder/engine/mergedWavFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/foundation/Clock.h"
#include "recorder/engine/outputAudioFileException.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/fakeSource.h"
#include "tests/recorder/support/fileSizeLimit.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

using test::fakeSource;
using test::wavFile;

using test::tempPath;

// The last argument makes samples signed above 8 bits only: 8-bit PCM in a WAV file is unsigned,
// with silence at 128.
coreaudio::AudioStreamBasicDescription monoPCMWithBits(uint32_t bits, double rate = 8000) {
  return coreaudio::makeLinearPCM(rate, 1, bits, false, false, bits > 8);
}

// The invariant of every closed file: both sizes match the file's length.
void expectConsistentSizes(const wavFile& wav) {
  // Stops before the tags of a file too short to have them are looked at. An ASSERT in a helper
  // leaves only the helper; the calling test goes on.
  ASSERT_GE(wav.bytes.size(), 44u);
  EXPECT_EQ(wav.tag(0), "RIFF");
  EXPECT_EQ(wav.tag(8), "WAVE");
  EXPECT_EQ(wav.tag(36), "data");
  // The RIFF size leaves out its own tag and size field (8 bytes), the data size the whole header
  // (44). With 64 mono 16-bit frames: data 128, RIFF 164, file 172.
  EXPECT_EQ(wav.riffSize() + 8, wav.bytes.size());
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
}

TEST(mergedWavFileWriterTest, HeaderFollowsTheFormatAndAnEmptyRecordingIsValid) {
  struct Case {
    uint32_t channels, bits, rate;
    // blockAlign is channels * bits / 8 and byteRate is that times the rate: 2 channels of 32 bits
    // at 48000 give 8 and 384000. The flags are 40 for packed, non-interleaved samples, plus 4
    // where they are signed, so only the 8-bit case has 40.
    uint32_t byteRate, blockAlign, flags;
  };
  for (const Case& c : {Case{1, 16, 8000, 16000, 2, 44}, Case{2, 32, 48000, 384000, 8, 44},
                        Case{1, 8, 22050, 22050, 1, 40}, Case{2, 16, 44100, 176400, 4, 44}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit " << c.rate);
    const std::string path = tempPath("h" + std::to_string(c.channels) + "_" + std::to_string(c.bits) + ".wav");
    {
      mergedWavFileWriter writer(path, "UTF-8", c.channels, c.bits, c.rate);
      EXPECT_EQ(writer.getClientFormat().mFormatFlags, c.flags);
      // Not multiplied by the channels: in a non-interleaved format each channel has a buffer of
      // its own.
      EXPECT_EQ(writer.getClientFormat().mBytesPerPacket, c.bits / 8);
    }
    const wavFile wav = wavFile::read(path);
    EXPECT_EQ(wav.bytes.size(), 44u);
    EXPECT_EQ(wav.riffSize(), 36u);
    EXPECT_EQ(wav.dataSize(), 0u);
    EXPECT_EQ(wav.tag(12), "fmt ");
    // 16 is the length of a plain PCM "fmt " chunk, and the 1 after it is the format tag for PCM.
    EXPECT_EQ(wav.u32(16), 16u);
    EXPECT_EQ(wav.u16(20), 1u);
    EXPECT_EQ(wav.channels(), c.channels);
    EXPECT_EQ(wav.sampleRate(), c.rate);
    EXPECT_EQ(wav.byteRate(), c.byteRate);
    EXPECT_EQ(wav.blockAlign(), c.blockAlign);
    EXPECT_EQ(wav.bits(), c.bits);
  }
}

TEST(mergedWavFileWriterTest, RefusesAnExistingFileAndAnUncreatableOne) {
  const std::string existing = tempPath("taken.wav");
  // The temporary stream closes at the end of this statement, so the text is on the disk before
  // the writer meets the file.
  std::ofstream(existing) << "keep me";
  try {
    mergedWavFileWriter writer(existing, "UTF-8", 1, 16, 8000);
    FAIL() << "an existing file was accepted";
  } catch (const outputAudioFileException& e) {
    EXPECT_EQ(e.getErrCode(), kOutputFileExists);
  }
  std::ifstream in(existing);
  // The error code alone would not show whether the file had been emptied before it was refused.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");

  try {
    mergedWavFileWriter writer(tempPath("no/such/folder.wav"), "UTF-8", 1, 16, 8000);
    FAIL() << "a file in a missing folder was accepted";
  } catch (const outputAudioFileException& e) {
    EXPECT_EQ(e.getErrCode(), kOutputFileNotCreated);
    EXPECT_EQ(e.getPath(), tempPath("no/such/folder.wav"));
  }
}

TEST(mergedWavFileWriterTest, TwoSourcesAreMixedWithSaturation) {
  struct Case {
    uint32_t bits;
    int a, b;      // source samples in the source's own type (8-bit: unsigned)
    int expected;  // written sample, widened (8-bit: around 0)
  };
  // The 16-bit sums are 40000 and -40000, clamped to the ends of the range, and 750, which fits.
  // The 32-bit sum, 4000000000, would already wrap in 32-bit arithmetic, before any clamping.
  const Case cases[] = {
      {16, 30000, 10000, 32767}, {16, -30000, -10000, -32768}, {16, 1000, -250, 750},
      {8, 200, 200, 127},         // +72 and +72 saturate at the top
      {8, 100, 100, -56},         // the bias is taken out before adding: -28 + -28
      {8, 128, 60, -68},          // silence adds nothing
      {32, 2000000000, 2000000000, 2147483647},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bit: " << c.a << " + " << c.b);
    const std::string path = tempPath("mix" + std::to_string(index++) + ".wav");
    {
      mergedWavFileWriter writer(path, "UTF-8", 1, c.bits, 8000);
      fakeSource a(monoPCMWithBits(c.bits)), b(monoPCMWithBits(c.bits));
      // Both sources recording from the start.
      ASSERT_EQ(writer.prepare(&a), 0);
      // Without b known before a's first block, a's frames could be written alone and b's after
      // them.
      ASSERT_EQ(writer.prepare(&b), 0);
      auto feed = [&](fakeSource& s, int v) {
        if (c.bits == 8) return s.feed(writer, std::vector<uint8_t>(64, uint8_t(v)));
        if (c.bits == 16) return s.feed(writer, std::vector<int16_t>(64, int16_t(v)));
        return s.feed(writer, std::vector<int32_t>(64, int32_t(v)));
      };
      EXPECT_EQ(feed(a, c.a), 0);
      EXPECT_EQ(feed(b, c.b), 0);
    }
    const wavFile wav = wavFile::read(path);
    expectConsistentSizes(wav);
    // 64 frames, not 128: the two sides lie over each other. Neither was stopped, so closing the
    // writer has to bring out what was queued.
    ASSERT_EQ(wav.frames(), 64u);
    EXPECT_EQ(wav.sample(0, 0), c.expected);
    EXPECT_EQ(wav.sample(63, 0), c.expected);
  }
}

TEST(mergedWavFileWriterTest, GainedFloatBeyondFullScaleSaturates) {
  const std::string path = tempPath("float.wav");
  {
    mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
    fakeSource a(coreaudio::makeLinearPCM(8000, 1, 32, true, false));
    ASSERT_EQ(writer.prepare(&a), 0);
    std::vector<float> samples(64);
    // Even samples are negative, odd ones positive. Unclamped, 1.422 * 32768 is about 46596, which
    // would wrap to a negative 16-bit value.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? 1.422f : -1.422f;
    a.feed(writer, samples);
  }
  const wavFile wav = wavFile::read(path);
  ASSERT_EQ(wav.frames(), 64u);
  EXPECT_EQ(wav.sample(10, 0), -32768);
  EXPECT_EQ(wav.sample(11, 0), 32767);
}

TEST(mergedWavFileWriterTest, SingleEightBitSourceIsWrittenUnchanged) {
  const std::string path = tempPath("one8.wav");
  std::vector<uint8_t> samples(256);
  // Every 8-bit value once, so that a bias taken out and not put back exactly shows somewhere.
  std::iota(samples.begin(), samples.end(), 0);
  {
    mergedWavFileWriter writer(path, "UTF-8", 1, 8, 8000);
    fakeSource a(monoPCMWithBits(8));
    ASSERT_EQ(writer.prepare(&a), 0);
    a.feed(writer, samples);
  }
  const wavFile wav = wavFile::read(path);
  expectConsistentSizes(wav);
  EXPECT_EQ(std::vector<uint8_t>(wav.bytes.begin() + 44, wav.bytes.end()), samples);
}

TEST(mergedWavFileWriterTest, BlocksOfDifferentSizesNeitherLoseSamplesNorDrift) {
  const std::string path = tempPath("blocks.wav");
  constexpr size_t total = 8000 * 3;
  std::vector<int16_t> a(total), b(total);
  // The sum is at most 999 + 6000, so nothing saturates and each frame can be compared exactly.
  // The periods 1000 and 7 make a lost or shifted frame visible.
  for (size_t i = 0; i < total; ++i) {
    a[i] = int16_t(i % 1000);
    b[i] = int16_t(1000 * (i % 7));
  }
  {
    mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
    fakeSource sa(monoPCMWithBits(16)), sb(monoPCMWithBits(16));
    writer.prepare(&sa);
    writer.prepare(&sb);
    // Two devices with different buffer sizes, delivering in step with time.
    size_t fedA = 0, fedB = 0;
    while (fedA < total || fedB < total) {
      // The side that is behind delivers next, a on a tie: a reaches 160, b 441, a 320 and 480, b
      // 882. Once b is done, a is never ahead of it, so the other branch always has frames left to
      // feed.
      if (fedA < total && fedA <= fedB) {
        const size_t n = std::min<size_t>(160, total - fedA);
        sa.feed(writer, std::vector<int16_t>(a.begin() + fedA, a.begin() + fedA + n));
        fedA += n;
      } else {
        // 24000 is no multiple of 441: after 54 blocks, 186 frames remain for the last one.
        const size_t n = std::min<size_t>(441, total - fedB);
        sb.feed(writer, std::vector<int16_t>(b.begin() + fedB, b.begin() + fedB + n));
        fedB += n;
      }
    }
    writer.stop(&sa);
    writer.stop(&sb);
  }
  const wavFile wav = wavFile::read(path);
  expectConsistentSizes(wav);
  ASSERT_EQ(wav.frames(), total);
  for (size_t i = 0; i < total; ++i)
    ASSERT_EQ(wav.sample(i, 0), a[i] + b[i]) << "frame " << i;
}

TEST(mergedWavFileWriterTest, PauseWritesWhatIsQueuedAndLeavesAValidHeader) {
  const std::string path = tempPath("pause.wav");
  mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
  fakeSource a(monoPCMWithBits(16)), b(monoPCMWithBits(16));
  writer.prepare(&a);
  writer.prepare(&b);
  a.feed(writer, std::vector<int16_t>(1000, 100));
  b.feed(writer, std::vector<int16_t>(400, 10));
  EXPECT_EQ(writer.pause(&a), 0);
  EXPECT_EQ(writer.pause(&b), 0);
  // pause() may return with frames still queued; the file can be read only once they are written.
  writer.waitUntilWritten();

  // The writer is still open: the header already tells the truth.
  wavFile wav = wavFile::read(path);
  expectConsistentSizes(wav);
  ASSERT_EQ(wav.frames(), 1000u);
  EXPECT_EQ(wav.sample(0, 0), 110);
  EXPECT_EQ(wav.sample(399, 0), 110);
  EXPECT_EQ(wav.sample(400, 0), 100);  // the shorter side padded with silence

  // Resumed, the sources go on after what they had.
  writer.prepare(&a);
  writer.prepare(&b);
  a.feed(writer, std::vector<int16_t>(50, 1));
  b.feed(writer, std::vector<int16_t>(50, 2));
  writer.stop(&a);
  writer.stop(&b);
  writer.waitUntilWritten();
  wav = wavFile::read(path);
  expectConsistentSizes(wav);
  // Both new blocks start at frame 1000, though b had delivered only 400 before the pause. Placed
  // by its own count, b would not reach frame 1049, and the sum there would be 1.
  ASSERT_EQ(wav.frames(), 1050u);
  EXPECT_EQ(wav.sample(1049, 0), 3);
}

TEST(mergedWavFileWriterTest, ASilentSourceHoldsTheOtherBackForABoundedTime) {
  // The hold-back passes on this virtual clock, which the elapsed time below is also read from.
  foundation::Clock::useVirtual();
  const std::string path = tempPath("stall.wav");
  mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
  writer.setHoldBack(foundation::seconds(0.2));
  fakeSource a(monoPCMWithBits(16)), b(monoPCMWithBits(16));
  writer.prepare(&a);
  writer.prepare(&b);
  a.feed(writer, std::vector<int16_t>(100, 1));
  b.feed(writer, std::vector<int16_t>(100, 2));
  // b stops delivering without pausing (its device went quiet).
  for (int i = 0; i < 10; ++i) a.feed(writer, std::vector<int16_t>(100, 1));
  // Here a has delivered 1100 frames and b 100, so up to 1000 frames of a have nothing to be mixed
  // with yet.
  const auto before = foundation::Clock::now();
  writer.waitUntilWritten();
  // A shorter wait would mean that a was written without giving b its time to catch up.
  EXPECT_GE(foundation::Clock::now() - before, foundation::seconds(0.2));
  EXPECT_EQ(writer.framesWritten(), 1100u);
  // b delivers again and is mixed from where the writer stands.
  b.feed(writer, std::vector<int16_t>(100, 2));
  a.feed(writer, std::vector<int16_t>(100, 1));
  writer.waitUntilWritten();
  EXPECT_EQ(writer.framesWritten(), 1200u);
  writer.stop(&a);
  writer.stop(&b);
  writer.waitUntilWritten();
  const wavFile wav = wavFile::read(path);
  expectConsistentSizes(wav);
  ASSERT_EQ(wav.frames(), 1200u);
  // Frame 50 has both sides (1 + 2), frame 500 only a. Frame 1150 has both again: b's late block
  // lies at 1100, where the writer stood, not at b's own frame 100.
  EXPECT_EQ(wav.sample(50, 0), 3);
  EXPECT_EQ(wav.sample(500, 0), 1);
  EXPECT_EQ(wav.sample(1150, 0), 3);
}

TEST(mergedWavFileWriterTest, AFailedWriteStopsTheRecordingAndIsReported) {
  // The file may not grow past 4 kB: the next write fails as a full disk would.
  const test::fileSizeLimit limit(44 + 4000);
  // If the limit did not take hold, all 20000 bytes would fit and no write would fail.
  ASSERT_TRUE(limit.set());
  const std::string path = tempPath("full.wav");
  // Atomic because the handler may run on another thread than the test, and declared outside the
  // block so that it outlives the writer.
  std::atomic<int32_t> reported{0};
  {
    mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
    writer.setFailureHandler([&](int32_t status) { reported = status; });
    fakeSource a(monoPCMWithBits(16));
    ASSERT_EQ(writer.prepare(&a), 0);
    // The results are not checked: which of the ten blocks first meets the failure depends on how
    // far the writing has got.
    for (int i = 0; i < 10; ++i) a.feed(writer, std::vector<int16_t>(1000, 7));
    writer.waitUntilWritten();
    EXPECT_EQ(writer.writeStatus(), kOutputDiskFull);
    EXPECT_EQ(reported.load(), kOutputDiskFull);
    // The failure lasts: later blocks are turned away with the same status.
    EXPECT_EQ(a.feed(writer, std::vector<int16_t>(10, 7)), kOutputDiskFull);
  }
  const wavFile wav = wavFile::read(path);
  expectConsistentSizes(wav);
  // An upper bound only, since how much of the failing block is kept is left open; the sizes in
  // the header must match whatever is there.
  EXPECT_LE(wav.bytes.size(), 44u + 4000u);
  EXPECT_EQ(wav.sample(0, 0), 7);
}

}  // namespace
}  // namespace recorder
