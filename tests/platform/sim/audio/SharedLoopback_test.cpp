#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/Loopback.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/sim/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

using namespace coreaudio;
using foundation::Clock;
using foundation::seconds;
using sim::Loopback;
using sim::SharedLoopback;

namespace {

constexpr uint32_t kCycle = 256;

std::vector<float> cycle(float first, float step, uint32_t channels = 1) {
  std::vector<float> v(size_t(kCycle) * channels);
  for (uint32_t f = 0; f < kCycle; ++f)
    for (uint32_t c = 0; c < channels; ++c) v[size_t(f) * channels + c] = first + step * float(f);
  return v;
}

std::vector<float> readCycle(Loopback::Reader& reader, uint32_t& heard) {
  std::vector<float> v(kCycle);
  heard = reader.read(v.data(), kCycle, 1);
  return v;
}

pid_t spawnProbe(const std::vector<std::string>& args) {
  std::vector<std::string> all{LOOPBACK_PROBE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void end(pid_t pid, int signal) {
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

// Two writers are mixed; every reader has its own place in the stream, from the cycle it joined;
// a reader that fell far behind skips ahead to two cycles of latency instead of holding anyone up.
TEST(SharedLoopback, WritersMixAndEachReaderKeepsItsOwnPlace) {
  auto ring = SharedLoopback::open("Mix", 1, 48000, 4800);
  EXPECT_TRUE(ring->isShared());
  auto steady = ring->openReader();
  auto late = ring->openReader();
  auto idle = ring->openReader();
  auto ramp = ring->openWriter();
  auto level = ring->openWriter();

  std::vector<float> heard;
  uint32_t n = 0;
  for (int i = 0; i < 6; ++i) {
    ramp->write(cycle(float(i * kCycle), 1).data(), kCycle, 1);
    level->write(cycle(0.5f, 0).data(), kCycle, 1);
    auto got = readCycle(*steady, n);
    if (n) heard.insert(heard.end(), got.begin(), got.begin() + n);
  }
  // Waits until two cycles are queued, then passes everything on in order.
  ASSERT_EQ(heard.size(), 5u * kCycle);
  for (size_t f = 0; f < heard.size(); ++f) ASSERT_EQ(heard[f], float(f) + 0.5f) << f;

  // The late reader starts at the beginning too, whatever the steady one has read.
  auto first = readCycle(*late, n);
  EXPECT_EQ(n, kCycle);
  EXPECT_EQ(first[0], 0.5f);

  for (int i = 6; i < 100; ++i) {
    ramp->write(cycle(float(i * kCycle), 1).data(), kCycle, 1);
    level->write(cycle(0.5f, 0).data(), kCycle, 1);
  }
  auto skipped = readCycle(*idle, n);
  EXPECT_EQ(n, kCycle);
  EXPECT_EQ(skipped[0], float(98 * kCycle) + 0.5f);  // the newest two cycles
}

// The two channels of a stereo ring reach a mono and a stereo reader as they should.
TEST(SharedLoopback, ChannelsAreTakenModuloTheRingsWidth) {
  auto ring = SharedLoopback::open("Stereo", 2, 48000, 4800);
  auto mono = ring->openReader();
  auto writer = ring->openWriter();
  std::vector<float> frames(size_t(kCycle) * 2);
  for (uint32_t f = 0; f < kCycle; ++f) frames[2 * f] = 1.0f, frames[2 * f + 1] = -1.0f;
  writer->write(frames.data(), kCycle, 2);
  writer->write(frames.data(), kCycle, 2);
  std::vector<float> three(size_t(kCycle) * 3);
  ASSERT_EQ(mono->read(three.data(), kCycle, 3), kCycle);
  EXPECT_EQ(three[0], 1.0f);
  EXPECT_EQ(three[1], -1.0f);
  EXPECT_EQ(three[2], 1.0f);
}

// Another object under the ring's name that does not fit (left by an older layout, or cut short
// by a process that died while creating it) is replaced; the next opener shares the new ring.
TEST(SharedLoopback, ARingThatDoesNotFitIsReplaced) {
  for (off_t size : {off_t(100), off_t(64 << 20)}) {
    const std::string name = SharedLoopback::sharedMemoryName("Stale");
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);

    auto ring = SharedLoopback::open("Stale", 1, 48000, 4800);
    EXPECT_TRUE(ring->isShared());
    auto other = SharedLoopback::open("Stale", 1, 48000, 4800);  // as another process would
    auto reader = other->openReader();
    auto writer = ring->openWriter();
    writer->write(cycle(7, 0).data(), kCycle, 1);
    writer->write(cycle(7, 0).data(), kCycle, 1);
    uint32_t n = 0;
    EXPECT_EQ(readCycle(*reader, n)[0], 7.0f) << size;
    EXPECT_EQ(n, kCycle);
  }
  // The last user leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists("/dev/shm" + SharedLoopback::sharedMemoryName("Stale")));
}

TEST(SharedLoopback, NamesAreSafeAndBelongToTheSession) {
  setenv("KAVRO_SESSION", "one", 1);
  const std::string a = SharedLoopback::sharedMemoryName("AppleUSBAudioEngine:KAVRO/Phone 1");
  const std::string b = SharedLoopback::sharedMemoryName("AppleUSBAudioEngine_KAVRO_Phone_1");
  EXPECT_EQ(a.find('/', 1), std::string::npos);
  EXPECT_EQ(a.find(' '), std::string::npos);
  EXPECT_NE(a, b);
  setenv("KAVRO_SESSION", "two", 1);
  EXPECT_NE(SharedLoopback::sharedMemoryName("AppleUSBAudioEngine:KAVRO/Phone 1"), a);
  EXPECT_LE(SharedLoopback::sharedMemoryName(std::string(1000, 'x')).size(), 255u);
}

// The point of it all: a tone one process plays to the virtual speaker is captured from the
// virtual speaker by another.
TEST(SharedLoopback, PlayedByOneProcessIsCapturedByAnother) {
  auto host = sim::SimAudioHost::install();
  struct Heard {
    AudioUnit* unit = nullptr;
    std::vector<float> samples = std::vector<float>(48000 * 30);
    std::atomic<size_t> count{0};  // published after the samples are written
  } heard;
  std::unique_ptr<AudioUnit> capture;
  ASSERT_EQ(AudioUnit::open({kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0},
                            capture),
            noErr);
  heard.unit = capture.get();
  capture->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, uint32_t(1));
  capture->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, uint32_t(0));
  capture->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                       *host->deviceByName("KAVRO Speaker with tovaCAP"));
  capture->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1,
                       makeLinearPCM(48000, 1, 32, true, true));
  capture->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                       AURenderCallbackStruct{[](void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* t,
                                                 uint32_t bus, uint32_t frames, AudioBufferList*) -> OSStatus {
                                                auto& h = *static_cast<Heard*>(ref);
                                                float buffer[4096];
                                                AudioBufferList list;
                                                list.mNumberBuffers = 1;
                                                list.mBuffers[0] = {1, sizeof buffer, buffer};
                                                AudioUnitRender(h.unit, flags, t, bus, frames, &list);
                                                const size_t at = h.count.load();
                                                if (at + frames > h.samples.size()) return noErr;
                                                std::copy_n(buffer, frames, h.samples.begin() + long(at));
                                                h.count.store(at + frames);
                                                return noErr;
                                              },
                                              &heard});
  ASSERT_EQ(AudioUnitInitialize(capture.get()), noErr);
  ASSERT_EQ(AudioOutputUnitStart(capture.get()), noErr);

  const pid_t player = spawnProbe({"play", "700"});
  ASSERT_GT(player, 0);
  // Real time: wait until the last quarter second carries the tone.
  auto toneHeard = [&] {
    const size_t n = heard.count.load();
    if (n < 12000) return false;
    return kavro::test::toneEnergy(heard.samples.data() + n - 12000, 12000, 1, 700, 48000) > 0.03;
  };
  const bool ok = kavro::test::waitFor(toneHeard, seconds(20));
  AudioOutputUnitStop(capture.get());
  end(player, SIGTERM);
  EXPECT_TRUE(ok);
}

// A process killed while it held every writer lane: the next writer takes a lane over.
TEST(SharedLoopback, ADeadProcessLeavesNothingThatBlocksTheNext) {
  const std::string ready = (kavro::test::TestEnvironment::home() / "ready").string();
  const pid_t hog = spawnProbe({"hog", ready});
  ASSERT_GT(hog, 0);
  ASSERT_TRUE(kavro::test::waitFor([&] { return std::filesystem::exists(ready); }, seconds(20)));
  end(hog, SIGKILL);

  auto ring = SharedLoopback::open("KAVROVirtualSpeaker", 2, 48000, 48000);
  auto reader = ring->openReader();
  auto writer = ring->openWriter();
  const auto frames = cycle(3, 0, 2);
  writer->write(frames.data(), kCycle, 2);
  writer->write(frames.data(), kCycle, 2);
  uint32_t n = 0;
  EXPECT_EQ(readCycle(*reader, n)[0], 3.0f);
  EXPECT_EQ(n, kCycle);
}
