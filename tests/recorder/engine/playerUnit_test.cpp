// The playback unit on the simulated host: what the output device receives against the file as
// ffmpeg decodes it, pause and resume, seeking, the end of the file, rebinding and reloading.
#include "recorder/engine/playerUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/Clock.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/probeUnit.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/testFiles.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;

using test::file;

// Remembers the thread its process() runs on: the device's I/O thread.
class threadProbe : public test::probeUnit {
 public:
  int32_t process(audioSource* source, uint32_t* flags, const coreaudio::AudioTimeStamp* stamp, uint32_t bus,
                  uint32_t frames, coreaudio::AudioBufferList* data) override {
    ioThread.store(std::this_thread::get_id());
    return probeUnit::process(source, flags, stamp, bus, frames, data);
  }
  std::atomic<std::thread::id> ioThread{};
};

// What the end callback saw.
struct endNotice {
  std::atomic<int> calls{0};
  std::atomic<int32_t> runState{-1};
  std::thread::id thread;
  static void callback(playerUnit* player, void* userData) {
    auto* self = static_cast<endNotice*>(userData);
    self->thread = std::this_thread::get_id();
    self->runState = player->getRunState();
    ++self->calls;
  }
};

class playerUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    sim::HostDescription host;
    host.devices = {test::simDevice("Out", "out", 0, 2, 44100, 512), test::simDevice("Other", "other", 0, 1, 48000, 480)};
    m_sim = sim::SimAudioHost::install(host);
    m_sim->setOutputCaptureCap(30);
  }
  boost::shared_ptr<audioDevice> device(const std::string& uid) {
    return boost::shared_ptr<audioDevice>(new audioDevice(*m_sim->deviceByUID(uid)));
  }
  static boost::shared_ptr<baseAudioFileReader> reader(const fs::path& path) {
    return boost::shared_ptr<baseAudioFileReader>(new commonAudioFileReader(path.string(), "UTF-8"));
  }
  std::vector<float> played(const std::string& uid) { return m_sim->playedOutput(*m_sim->deviceByUID(uid)); }
  // Lets the virtual clock run until the end was reported (bounded).
  static void runUntilEnd(const endNotice& notice, double limit) {
    for (double t = 0; t < limit && notice.calls == 0; t += 0.05) foundation::Clock::sleepFor(foundation::seconds(0.05));
  }
  static void run(double seconds) { foundation::Clock::sleepFor(foundation::seconds(seconds)); }

  std::shared_ptr<sim::SimAudioHost> m_sim;
};

TEST_F(playerUnitTest, TheDeviceReceivesEachKindOfFileAsItDecodesAndTheEndIsReportedOnce) {
  struct Case {
    std::string name, codec;
    double tolerance;
  };
  const Case cases[] = {
      {"t.wav", "-c:a pcm_s16le", 0.0},
      {"t.mp3", "-c:a libmp3lame -b:a 128k", 1e-6},
      {"t.m4a", "-c:a aac", 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sim->clearPlayedOutput(*m_sim->deviceByUID("out"));
    ASSERT_TRUE(test::makeTone(file(c.name), 2.0, 44100, 2, c.codec));
    playerUnit player;
    auto probe = boost::shared_ptr<threadProbe>(new threadProbe);
    endNotice notice;
    ASSERT_EQ(player.setDestDevice(device("out")), 0);
    ASSERT_EQ(player.loadFile(reader(file(c.name))), 0);
    player.units.push_back(probe);
    player.setEndCallback(&endNotice::callback, &notice);
    ASSERT_EQ(player.play(), 0);
    runUntilEnd(notice, 5);
    run(0.2);  // nothing more comes

    EXPECT_EQ(notice.calls.load(), 1);
    // The I/O thread only marked the end: the unit still plays until its owner stops it, and
    // the callback ran elsewhere.
    EXPECT_EQ(notice.runState.load(), playerUnit::Playing);
    EXPECT_NE(notice.thread, std::this_thread::get_id());
    EXPECT_NE(notice.thread, probe->ioThread.load());
    EXPECT_TRUE(player.reachedEnd());
    EXPECT_NEAR(player.getCurrentTime(), player.getReader()->getTimeLength(), 0.03);
    EXPECT_GT(probe->cycles.load(), 150);

    // Sample for sample what ffmpeg decodes (compressed files start with their encoder's delay,
    // which ffmpeg leaves out).
    const std::vector<float> out = played("out");
    const std::vector<float> reference = test::decodeWithFfmpeg(file(c.name), 44100, 2);
    ASSERT_GT(reference.size(), 2u * 86000);
    const test::alignment a = test::align(out, reference, 2, 2200, 86000);
    EXPECT_LE(a.maxDifference, c.tolerance) << "lag " << a.lag;
    // After the file, silence until the owner stops the unit.
    const size_t fileFrames = size_t(player.getReader()->getTimeLength() * 44100);
    ASSERT_GT(out.size(), 2 * (fileFrames + 4410));
    EXPECT_NE(out[2 * (fileFrames - 2000)], 0.0f);
    EXPECT_TRUE(std::all_of(out.begin() + 2 * (fileFrames + 1200), out.end(), [](float v) { return v == 0.0f; }));

    ASSERT_EQ(player.stop(), 0);
    EXPECT_FALSE(player.reachedEnd());
    EXPECT_TRUE(player.units.empty());
    EXPECT_EQ(probe->events(), std::vector<std::string>{"stop"});
  }
}

TEST_F(playerUnitTest, PauseAndResumeLoseAndRepeatNothing) {
  ASSERT_TRUE(test::makeTone(file("p.wav"), 1.5, 44100, 2, "-c:a pcm_s16le"));
  playerUnit player;
  auto probe = boost::shared_ptr<test::probeUnit>(new test::probeUnit);
  endNotice notice;
  ASSERT_EQ(player.setDestDevice(device("out")), 0);
  ASSERT_EQ(player.loadFile(reader(file("p.wav"))), 0);
  player.units.push_back(probe);
  player.setEndCallback(&endNotice::callback, &notice);
  ASSERT_EQ(player.play(), 0);
  run(0.4);
  ASSERT_EQ(player.pause(), 0);
  EXPECT_EQ(player.getRunState(), playerUnit::Paused);
  const float at = player.getCurrentTime();
  EXPECT_NEAR(at, 0.4, 0.03);
  const size_t before = played("out").size();
  run(1.0);
  EXPECT_EQ(played("out").size(), before);  // silent while paused
  EXPECT_FLOAT_EQ(player.getCurrentTime(), at);
  ASSERT_EQ(player.play(), 0);
  runUntilEnd(notice, 3);
  EXPECT_EQ(probe->events(), std::vector<std::string>{"pause"});

  const std::vector<float> out = played("out");
  const std::vector<float> reference = test::decodeWithFfmpeg(file("p.wav"), 44100, 2);
  ASSERT_GE(out.size(), reference.size());
  EXPECT_EQ(test::align(out, reference, 2, 0, reference.size() / 2).maxDifference, 0.0);
  EXPECT_TRUE(std::all_of(out.begin() + reference.size(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(playerUnitTest, AFileCutShortWhileItPlaysEndsThePlaybackWhereItEnds) {
  ASSERT_TRUE(test::makeTone(file("cut.mp3"), 4.0, 44100, 2, "-c:a libmp3lame"));
  playerUnit player;
  endNotice notice;
  ASSERT_EQ(player.setDestDevice(device("out")), 0);
  ASSERT_EQ(player.loadFile(reader(file("cut.mp3"))), 0);
  player.setEndCallback(&endNotice::callback, &notice);
  ASSERT_EQ(player.play(), 0);
  run(0.5);
  fs::resize_file(file("cut.mp3"), fs::file_size(file("cut.mp3")) / 2);
  runUntilEnd(notice, 5);
  EXPECT_EQ(notice.calls.load(), 1);
  EXPECT_NEAR(player.getCurrentTime(), 2.0, 0.6);
}

TEST_F(playerUnitTest, SeekingMovesWhatIsPlayedAndStaysInsideTheFile) {
  ASSERT_TRUE(test::makeTone(file("s.wav"), 1.0, 44100, 2, "-c:a pcm_s16le"));
  const std::vector<float> reference = test::decodeWithFfmpeg(file("s.wav"), 44100, 2);
  playerUnit player;
  EXPECT_EQ(player.seek(0.5f), kNoDevice);  // nothing loaded
  ASSERT_EQ(player.setDestDevice(device("out")), 0);
  ASSERT_EQ(player.loadFile(reader(file("s.wav"))), 0);

  struct Case {
    float seconds, expected;
  };
  for (const Case c : {Case{0.5f, 0.5f}, Case{-2.0f, 0.0f}, Case{9.0f, 44099.0f / 44100}}) {
    EXPECT_EQ(player.seek(c.seconds), 0);
    EXPECT_FLOAT_EQ(player.getCurrentTime(), c.expected) << c.seconds;
  }
  // Seeking while playing: what follows is the file from there on.
  ASSERT_EQ(player.seek(0.0f), 0);
  ASSERT_EQ(player.play(), 0);
  run(0.2);
  ASSERT_EQ(player.seek(0.75f), 0);
  m_sim->clearPlayedOutput(*m_sim->deviceByUID("out"));
  run(0.1);
  const std::vector<float> out = played("out");
  ASSERT_GT(out.size(), 2u * 4000);
  const std::vector<float> tail(reference.begin() + 2 * 33075, reference.end());
  EXPECT_EQ(test::align(out, tail, 2, 0, 4000).maxDifference, 0.0);
  EXPECT_NEAR(player.getCurrentTime(), 0.85, 0.03);
}

TEST_F(playerUnitTest, RebindingGoesOnWhereItWasAndLoadingRestartsWithAnEmptyChain) {
  ASSERT_TRUE(test::makeTone(file("r.wav"), 2.0, 44100, 2, "-c:a pcm_s16le"));
  ASSERT_TRUE(test::makeTone(file("q.mp3"), 2.0, 44100, 2, "-c:a libmp3lame"));
  playerUnit player;
  auto probe = boost::shared_ptr<test::probeUnit>(new test::probeUnit);
  ASSERT_EQ(player.setDestDevice(device("out")), 0);
  ASSERT_EQ(player.loadFile(reader(file("r.wav"))), 0);
  player.units.push_back(probe);
  ASSERT_EQ(player.play(), 0);
  run(0.5);

  // Another device (mono, 48 kHz): the chain sees a pause, the file goes on from where it was.
  ASSERT_EQ(player.setDestDevice(device("other")), 0);
  EXPECT_EQ(player.getRunState(), playerUnit::Playing);
  EXPECT_EQ(player.streamFormat->mSampleRate, 48000);
  EXPECT_EQ(probe->events(), std::vector<std::string>{"pause"});
  const float at = player.getCurrentTime();
  EXPECT_NEAR(at, 0.5, 0.03);
  run(0.3);
  EXPECT_NEAR(player.getCurrentTime(), at + 0.3, 0.03);
  EXPECT_GT(played("other").size(), 48000u * 0.25);

  // Another file while playing: the old one is stopped (the chain with it), the new one plays.
  ASSERT_EQ(player.loadFile(reader(file("q.mp3"))), 0);
  EXPECT_EQ(probe->events(), (std::vector<std::string>{"pause", "stop"}));
  EXPECT_TRUE(player.units.empty());
  EXPECT_EQ(player.getRunState(), playerUnit::Playing);
  EXPECT_EQ(player.getReader()->getFileName(), file("q.mp3").string());
  run(0.3);
  EXPECT_NEAR(player.getCurrentTime(), 0.3, 0.03);

  // An empty device unbinds; playing needs one.
  ASSERT_EQ(player.stop(), 0);
  EXPECT_EQ(player.setDestDevice(nullptr), kNoDevice);
  ASSERT_EQ(player.loadFile(reader(file("r.wav"))), 0);
  EXPECT_EQ(player.play(), kNoDevice);
}

}  // namespace
}  // namespace recorder
