#include "recorder/engine/recorderUnit.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "recorder/engine/agcUnit.h"
#include "recorder/engine/audioDeviceList.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/probeUnit.h"
#include "tests/recorder/support/simHost.h"

namespace recorder {
namespace {

using test::probeUnit;
using test::simDevice;

class recorderUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    sim::HostDescription host;
    auto stereo = simDevice("Stereo In", "stereo", 2, 0, 48000, 256);
    stereo.input = test::sine(1000, 0.5);
    auto other = simDevice("Other In", "other", 1, 0, 16000, 160);
    other.input = test::sine(440, 0.5);
    host.devices = {stereo, other};
    m_sim = sim::SimAudioHost::install(host);
  }
  boost::shared_ptr<audioDevice> device(const std::string& uid) {
    return boost::shared_ptr<audioDevice>(new audioDevice(*m_sim->deviceByUID(uid)));
  }
  static void run(double seconds) { foundation::Clock::sleepFor(foundation::seconds(seconds)); }

  std::shared_ptr<sim::SimAudioHost> m_sim;
};

TEST_F(recorderUnitTest, CapturesOneBufferPerChannelAndTheGainTouchesOnlyTheFirst) {
  recorderUnit unit;
  ASSERT_EQ(unit.setSrcDevice(device("stereo")), 0);
  EXPECT_EQ(unit.getRunState(), recorderUnit::Stopped);
  EXPECT_EQ(unit.streamFormat->mSampleRate, 48000);
  EXPECT_TRUE(unit.streamFormat->mFormatFlags & coreaudio::kAudioFormatFlagIsFloat);
  ASSERT_EQ(unit.getCaptureBuffers().mNumberBuffers, 2u);
  for (uint32_t b = 0; b < 2; ++b) {
    EXPECT_EQ(unit.getCaptureBuffers().mBuffers[b].mNumberChannels, 1u);
    EXPECT_EQ(unit.getCaptureBuffers().mBuffers[b].mDataByteSize, 256u * 4);
  }

  auto probe = boost::shared_ptr<probeUnit>(new probeUnit);
  unit.units = {boost::shared_ptr<agcUnit>(new agcUnit), probe};
  ASSERT_EQ(unit.startRecording(), 0);
  EXPECT_EQ(unit.getRunState(), recorderUnit::Recording);
  run(0.1);
  EXPECT_GE(probe->cycles.load(), 10);
  EXPECT_EQ(probe->buffers.load(), 2u);
  EXPECT_EQ(probe->lastFrames.load(), 256u);
  EXPECT_NEAR(probe->lastRatio.load(), 1.58, 1e-3);

  ASSERT_EQ(unit.stopRecording(), 0);
  EXPECT_TRUE(unit.units.empty());
  EXPECT_EQ(probe->events(), std::vector<std::string>{"stop"});
  // Started again with an empty chain, it captures for nobody.
  const int cycles = probe->cycles;
  ASSERT_EQ(unit.startRecording(), 0);
  run(0.05);
  EXPECT_EQ(probe->cycles.load(), cycles);
}

TEST_F(recorderUnitTest, BindingWhileRecordingPausesRebindsAndRestarts) {
  recorderUnit unit;
  auto probe = boost::shared_ptr<probeUnit>(new probeUnit);
  ASSERT_EQ(unit.setSrcDevice(device("stereo")), 0);
  unit.units = {probe};
  ASSERT_EQ(unit.startRecording(), 0);
  run(0.05);

  ASSERT_EQ(unit.setSrcDevice(device("other")), 0);
  EXPECT_EQ(probe->events(), (std::vector<std::string>{"pause", "updateSrcFormat"}));
  EXPECT_EQ(unit.getRunState(), recorderUnit::Recording);
  EXPECT_EQ(unit.streamFormat->mSampleRate, 16000);
  run(0.05);
  EXPECT_EQ(probe->lastFrames.load(), 160u);
  EXPECT_EQ(probe->buffers.load(), 1u);

  // An empty device changes nothing: the capture goes on where it was.
  const int cycles = probe->cycles;
  EXPECT_EQ(unit.setSrcDevice({}), kNoDevice);
  EXPECT_EQ(unit.getRunState(), recorderUnit::Recording);
  run(0.05);
  EXPECT_GT(probe->cycles.load(), cycles);
  EXPECT_EQ(m_sim->runningIO(*m_sim->deviceByUID("other")), 1);

  // Bound while paused, the unit stays paused.
  ASSERT_EQ(unit.pauseRecording(), 0);
  ASSERT_EQ(unit.setSrcDevice(device("stereo")), 0);
  EXPECT_EQ(unit.getRunState(), recorderUnit::Paused);
  EXPECT_EQ(m_sim->runningIO(*m_sim->deviceByUID("stereo")), 0);
  EXPECT_EQ(probe->events(), (std::vector<std::string>{"pause", "updateSrcFormat", "pause", "updateSrcFormat"}));
}

TEST_F(recorderUnitTest, NoOutputUnitMeansNoDevice) {
  m_sim->setOutputUnitAvailable(false);
  recorderUnit unit;
  EXPECT_EQ(unit.setSrcDevice(device("stereo")), kNoDevice);
  EXPECT_EQ(unit.startRecording(), kNoDevice);
}

}  // namespace
}  // namespace recorder
