// The merging writer core under the conditions a recording meets: quick pause and resume, a disk
// that is slow for a while, cycles larger than one converted block, a crash at any moment, and a
// header update that must never hold the capture path up.
#include "recorder/engine/mergedFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "tests/recorder/support/fakeSource.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

using test::fakeSource;
using test::wavFile;

using test::tempPath;

coreaudio::AudioStreamBasicDescription monoPCM(double rate = 8000) {
  return coreaudio::makeLinearPCM(rate, 1, 16, false, false, true);
}

// A WAV writer on a disk that takes `delay` (virtual time) for every block, and `firstDelay` for
// the first one.
class slowWavWriter : public mergedWavFileWriter {
 public:
  slowWavWriter(const std::string& path, uint32_t rate, foundation::Clock::duration delay,
                foundation::Clock::duration firstDelay)
      : mergedWavFileWriter(path, "UTF-8", 1, 16, rate), m_delay(delay), m_firstDelay(firstDelay) {}
  ~slowWavWriter() override { close(); }

 protected:
  int32_t outputBlock(const coreaudio::AudioBufferList& block, uint32_t frames) override {
    foundation::Clock::sleepFor(m_first ? m_firstDelay : m_delay);
    m_first = false;
    return mergedWavFileWriter::outputBlock(block, frames);
  }

 private:
  const foundation::Clock::duration m_delay, m_firstDelay;
  bool m_first = true;
};

TEST(mergedFileWriterTest, AQuickPauseAndResumeKeepsEachSourceInOneQueueInOrder) {
  foundation::Clock::useVirtual();
  constexpr int kRounds = 200;
  constexpr int kFrames = 80;
  const std::string path = tempPath("rounds.wav");
  {
    slowWavWriter writer(path, 8000, foundation::seconds(0.004), foundation::seconds(0.004));
    fakeSource near(monoPCM()), far(monoPCM());
    for (int round = 0; round < kRounds; ++round) {
      // Resumed before the writer had a chance to drain what the pause left queued.
      ASSERT_EQ(writer.prepare(&near), 0);
      ASSERT_EQ(writer.prepare(&far), 0);
      ASSERT_EQ(near.feed(writer, std::vector<int16_t>(kFrames, int16_t(round + 1))), 0);
      ASSERT_EQ(far.feed(writer, std::vector<int16_t>(kFrames, 1000)), 0);
      writer.pause(&near);
      writer.pause(&far);
      // Now and then the writer gets a little time, so that it meets the queues in every state.
      if (round % 7 == 0) foundation::Clock::sleepFor(foundation::seconds(0.003));
    }
    writer.stop(&near);
    writer.stop(&far);
    writer.waitUntilWritten();
    EXPECT_EQ(writer.framesDropped(), 0u);
  }
  const wavFile wav = wavFile::read(path);
  ASSERT_EQ(wav.frames(), size_t(kRounds) * kFrames);
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
  for (size_t f = 0; f < wav.frames(); ++f)
    ASSERT_EQ(wav.sample(f, 0), int(f / kFrames) + 1 + 1000) << "frame " << f;
}

TEST(mergedFileWriterTest, ASlowDiskLosesNothingForSecondsAndALossIsReportedOnce) {
  struct Case {
    double stall;  // seconds the disk takes for the first block
    bool lost;
  };
  for (const Case& c : {Case{6, false}, Case{15, true}}) {
    SCOPED_TRACE(c.stall);
    foundation::Clock::useVirtual();
    const std::string path = tempPath("slow" + std::to_string(int(c.stall)) + ".wav");
    std::atomic<int> notices{0};
    constexpr int kCycles = 20 * 50;  // 20 s of 20 ms cycles
    uint64_t written = 0, dropped = 0;
    {
      slowWavWriter writer(path, 44100, foundation::seconds(0), foundation::seconds(c.stall));
      writer.setLossHandler([&] { ++notices; });
      fakeSource mic(monoPCM(44100));
      ASSERT_EQ(writer.prepare(&mic), 0);
      for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(mic.feed(writer, std::vector<int16_t>(882, 7)), 0);
        foundation::Clock::sleepFor(foundation::seconds(0.02));
      }
      writer.stop(&mic);
      writer.waitUntilWritten();
      EXPECT_EQ(writer.writeStatus(), 0);  // the recording went on
      written = writer.framesWritten();
      dropped = writer.framesDropped();
    }
    EXPECT_EQ(written + dropped, uint64_t(kCycles) * 882);
    EXPECT_EQ(dropped > 0, c.lost);
    EXPECT_EQ(notices.load(), c.lost ? 1 : 0);
    EXPECT_EQ(wavFile::read(path).frames(), written);
  }
}

TEST(mergedFileWriterTest, ARecordingAfterAnotherHoldsOnlyItsOwnSamples) {
  // The second writer's queue takes over the storage the first one's left, queued samples and all.
  const std::string first = tempPath("first.wav"), second = tempPath("second.wav");
  {
    mergedWavFileWriter writer(first, "UTF-8", 1, 16, 8000);
    fakeSource mic(monoPCM());
    ASSERT_EQ(writer.prepare(&mic), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(mic.feed(writer, std::vector<int16_t>(400, 1000)), 0);
    writer.stop(&mic);
  }
  {
    mergedWavFileWriter writer(second, "UTF-8", 1, 16, 8000);
    fakeSource mic(monoPCM());
    ASSERT_EQ(writer.prepare(&mic), 0);
    ASSERT_EQ(mic.feed(writer, std::vector<int16_t>(300, 5)), 0);
    writer.stop(&mic);
  }
  const wavFile wav = wavFile::read(second);
  ASSERT_EQ(wav.frames(), 300u);
  for (size_t f = 0; f < wav.frames(); ++f) ASSERT_EQ(wav.sample(f, 0), 5) << "frame " << f;
  EXPECT_EQ(wavFile::read(first).frames(), 8000u);
}

TEST(mergedFileWriterTest, ACycleLargerThanOneConvertedBlockIsWrittenWhole) {
  const std::string path = tempPath("large.wav");
  constexpr int kCycles = 10, kCycleFrames = 4096;  // 8 kHz to 48 kHz: 24576 frames per cycle
  {
    mergedWavFileWriter writer(path, "UTF-8", 1, 16, 48000);
    fakeSource slow(monoPCM(8000));
    ASSERT_EQ(writer.prepare(&slow), 0);
    for (int i = 0; i < kCycles; ++i) ASSERT_EQ(slow.feed(writer, std::vector<int16_t>(kCycleFrames, 300)), 0);
    writer.stop(&slow);
  }
  const wavFile wav = wavFile::read(path);
  // All of it, less what the resampler still holds at the end.
  EXPECT_NEAR(double(wav.frames()), kCycles * kCycleFrames * 6.0, 128);
  EXPECT_EQ(wav.sample(wav.frames() / 2, 0), 300);
}

TEST(mergedFileWriterTest, TheHeaderFollowsARunningRecordingWithinHalfASecond) {
  foundation::Clock::useVirtual();
  const std::string path = tempPath("running.wav");
  mergedWavFileWriter writer(path, "UTF-8", 1, 16, 8000);
  fakeSource mic(monoPCM());
  ASSERT_EQ(writer.prepare(&mic), 0);
  // 2.7 s in 20 ms cycles: at 8 kHz in one channel the queue never fills up to the writer's
  // bell, and the moment of reading falls between two of the writer's looks.
  constexpr int kCycles = 135;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_EQ(mic.feed(writer, std::vector<int16_t>(160, 5)), 0);
    foundation::Clock::sleepFor(foundation::seconds(0.02));
  }
  // Still recording: a crash now would leave this file as it is.
  const wavFile wav = wavFile::read(path);
  EXPECT_GE(wav.dataSize(), (kCycles * 0.02 - 0.5) * 8000 * 2);
  EXPECT_LE(wav.dataSize() + 44, wav.bytes.size());
  EXPECT_EQ(wav.riffSize(), wav.dataSize() + 36);
  writer.stop(&mic);
}

// A WAV writer whose header update waits until the test lets it go.
class stuckHeaderWriter : public mergedWavFileWriter {
 public:
  explicit stuckHeaderWriter(const std::string& path) : mergedWavFileWriter(path, "UTF-8", 1, 16, 8000) {}
  ~stuckHeaderWriter() override {
    release();
    close();
  }
  bool waitUntilStuck() {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.waitFor(lock, foundation::seconds(5), [&] { return m_stuck; });
  }
  void release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notifyAll();
  }

 protected:
  int32_t updateHeader() override {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_stuck = true;
      m_changed.notifyAll();
      m_changed.wait(lock, [&] { return m_released; });
    }
    return mergedWavFileWriter::updateHeader();
  }

 private:
  std::mutex m_lock;
  foundation::Condition m_changed;
  bool m_stuck = false, m_released = false;
};

TEST(mergedFileWriterTest, TheCapturePathNeverWaitsForAHeaderUpdate) {
  foundation::Clock::useVirtual();
  stuckHeaderWriter writer(tempPath("stuck.wav"));
  fakeSource mic(monoPCM());
  ASSERT_EQ(writer.prepare(&mic), 0);
  ASSERT_EQ(mic.feed(writer, std::vector<int16_t>(800, 3)), 0);
  writer.pause(&mic);  // everything written, no source left: the writer updates the header
  ASSERT_TRUE(writer.waitUntilStuck());

  // Resumed while the header update hangs on the disk: the first cycle goes straight through.
  // The watchdog runs on real time (the virtual clock stands still while this thread waits on
  // it); it only runs out when the cycle is blocked.
  ASSERT_EQ(writer.prepare(&mic), 0);
  std::mutex lock;
  std::condition_variable done;
  bool returned = false;
  std::thread capture([&] {
    mic.feed(writer, std::vector<int16_t>(160, 3));
    std::lock_guard<std::mutex> guard(lock);
    returned = true;
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return returned; }))
        << "the capture cycle waited for the header";
  }
  writer.release();
  capture.join();
  writer.stop(&mic);
  writer.waitUntilWritten();
  EXPECT_EQ(writer.framesWritten(), 960u);
}

}  // namespace
}  // namespace recorder
