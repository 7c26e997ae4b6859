// The real-time path allocates nothing in steady state: what the flagged threads allocate is
// counted (tests/support/AllocationCounter.h).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/foundation/Clock.h"
#include "recorder/engine/agcUnit.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "recorder/engine/mergedM4aFileWriter.h"
#include "recorder/engine/mergedMp3FileWriter.h"
#include "recorder/engine/mergedWavFileWriter.h"
#include "recorder/engine/playerUnit.h"
#include "recorder/engine/recorderUnit.h"
#include "tests/recorder/support/fakeSource.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

// Placed at the head and at the tail of a chain: after the warm-up cycles everything the units
// between them do on the I/O thread is counted. (The simulated device's pacing between cycles
// waits on the virtual clock, which is test machinery, so it stays outside.)
class countingGate : public baseAudioProcUnit {
 public:
  countingGate(bool head, int warmUp) : m_head(head), m_warmUp(warmUp) {}
  int32_t process(audioSource*, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t, uint32_t,
                  coreaudio::AudioBufferList*) override {
    if (!m_head) {
      kavro::test::AllocationCounter::stop();
      return 0;
    }
    if (++cycles > m_warmUp) kavro::test::AllocationCounter::start();
    return 0;
  }
  int32_t updateSrcFormat(audioSource*) override { return 0; }
  int32_t pause(audioSource*) override { return 0; }
  int32_t stop(audioSource*) override { return 0; }
  std::atomic<int> cycles{0};

 private:
  const bool m_head;
  const int m_warmUp;
};

using test::tempPath;

// Each test counts from zero, also when the binary runs them one after the other.
class allocationsTest : public testing::Test {
 protected:
  void SetUp() override { kavro::test::AllocationCounter::reset(); }
};

TEST_F(allocationsTest, TheCaptureChainWithGainAndEachWriterAllocatesNothing) {
  foundation::Clock::useVirtual();
  sim::HostDescription host;
  auto mic = test::simDevice("Mic", "mic", 2, 0, 48000, 512);
  mic.input = test::sine(440, 0.5);
  host.devices = {mic};
  auto sim = sim::SimAudioHost::install(host);

  using maker = std::function<mergedFileWriter*()>;
  const std::pair<std::string, maker> writers[] = {
      {"WAV", [] { return new mergedWavFileWriter(tempPath("a.wav"), "UTF-8", 2, 16, 44100); }},
      {"MP3", [] { return new mergedMp3FileWriter(tempPath("a.mp3"), "UTF-8", 2, 44100, 128, 2); }},
      {"M4A", [] { return new mergedM4aFileWriter(tempPath(""), "a.m4a", 2, 44100); }},
  };
  for (const auto& [type, make] : writers) {
    SCOPED_TRACE(type);
    kavro::test::AllocationCounter::reset();
    auto writer = boost::shared_ptr<mergedFileWriter>(make());
    auto gate = boost::shared_ptr<countingGate>(new countingGate(true, 50));
    auto tail = boost::shared_ptr<countingGate>(new countingGate(false, 0));
    recorderUnit unit;
    ASSERT_EQ(unit.setSrcDevice(boost::shared_ptr<audioDevice>(new audioDevice(*sim->deviceByUID("mic")))), 0);
    unit.units = {gate, boost::shared_ptr<agcUnit>(new agcUnit), writer, tail};
    ASSERT_EQ(unit.startRecording(), 0);
    foundation::Clock::sleepFor(foundation::seconds(10));  // about 940 cycles
    ASSERT_EQ(unit.stopRecording(), 0);
    EXPECT_GT(gate->cycles.load(), 500);
    EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
    EXPECT_EQ(writer->framesDropped(), 0u);
  }
}

TEST_F(allocationsTest, NoCycleAllocatesFromTheStartThroughPausesResumesAndARebinding) {
  foundation::Clock::useVirtual();
  sim::HostDescription host;
  auto mic = test::simDevice("Mic", "mic", 2, 0, 48000, 512);
  mic.input = test::sine(440, 0.5);
  auto other = test::simDevice("Other", "other", 1, 0, 16000, 160);
  host.devices = {mic, other};
  auto sim = sim::SimAudioHost::install(host);
  auto device = [&](const std::string& uid) {
    return boost::shared_ptr<audioDevice>(new audioDevice(*sim->deviceByUID(uid)));
  };

  auto writer = boost::shared_ptr<mergedWavFileWriter>(new mergedWavFileWriter(tempPath("c.wav"), "UTF-8", 2, 16, 44100));
  auto gate = boost::shared_ptr<countingGate>(new countingGate(true, 0));  // every cycle counts
  auto tail = boost::shared_ptr<countingGate>(new countingGate(false, 0));
  recorderUnit unit;
  ASSERT_EQ(unit.setSrcDevice(device("mic")), 0);
  unit.units = {gate, boost::shared_ptr<agcUnit>(new agcUnit), writer, tail};
  ASSERT_EQ(unit.startRecording(), 0);
  foundation::Clock::sleepFor(foundation::seconds(0.5));
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(unit.pauseRecording(), 0);
    ASSERT_EQ(unit.startRecording(), 0);
    foundation::Clock::sleepFor(foundation::seconds(0.1));
  }
  // Another device while recording: paused, bound, started again.
  ASSERT_EQ(unit.setSrcDevice(device("other")), 0);
  foundation::Clock::sleepFor(foundation::seconds(0.5));
  ASSERT_EQ(unit.stopRecording(), 0);
  EXPECT_GT(gate->cycles.load(), 60);
  EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
}

TEST_F(allocationsTest, ConvertingAndQueueingAllocatesNothingOnceWarm) {
  auto writer = boost::shared_ptr<mergedWavFileWriter>(new mergedWavFileWriter(tempPath("b.wav"), "UTF-8", 1, 16, 8000));
  agcUnit gain;
  // Float from a 48 kHz device, resampled to 8 kHz integers.
  test::fakeSource source(coreaudio::makeLinearPCM(48000, 1, 32, true, false));
  std::vector<float> cycle(480, 0.25f);
  for (int i = 0; i < 20; ++i) source.feed(*writer, cycle);
  kavro::test::AllocationCounter::start();
  for (int i = 0; i < 2000; ++i) {
    coreaudio::AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, uint32_t(cycle.size() * 4), cycle.data()};
    uint32_t flags = 0;
    gain.process(&source, &flags, nullptr, 1, 480, &list);
    writer->process(&source, &flags, nullptr, 1, 480, &list);
    std::fill(cycle.begin(), cycle.end(), 0.25f);
  }
  kavro::test::AllocationCounter::stop();
  EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
}

// The player's I/O thread after the warm-up, counted whole (from the gate on, every cycle: the
// render callback taking frames from the ring, the chain, the output conversion), while its
// reading thread decodes a compressed file, seeks and resumes after a pause.
TEST_F(allocationsTest, PlayingACompressedFileAllocatesNothingOnTheIOThread) {
  foundation::Clock::useVirtual();
  sim::HostDescription host;
  host.devices = {test::simDevice("Out", "out", 0, 2, 48000, 512)};
  auto sim = sim::SimAudioHost::install(host);
  ASSERT_TRUE(test::makeTone(tempPath("p.m4a"), 3.0, 44100, 2, "-c:a aac"));

  auto gate = boost::shared_ptr<countingGate>(new countingGate(true, 20));
  playerUnit player;
  ASSERT_EQ(player.setDestDevice(boost::shared_ptr<audioDevice>(new audioDevice(*sim->deviceByUID("out")))), 0);
  ASSERT_EQ(player.loadFile(boost::shared_ptr<baseAudioFileReader>(new commonAudioFileReader(tempPath("p.m4a"), "UTF-8"))), 0);
  player.units = {gate};
  ASSERT_EQ(player.play(), 0);
  foundation::Clock::sleepFor(foundation::seconds(1));
  ASSERT_EQ(player.pause(), 0);
  ASSERT_EQ(player.play(), 0);
  foundation::Clock::sleepFor(foundation::seconds(0.5));
  ASSERT_EQ(player.seek(0.2f), 0);
  foundation::Clock::sleepFor(foundation::seconds(1));
  ASSERT_EQ(player.stop(), 0);
  EXPECT_GT(gate->cycles.load(), 200);
  EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
}

}  // namespace
}  // namespace recorder
