// kite.2 keeps Skype's sound on the virtual devices and routes the handset into them: on the
// simulated host, with the Skype client simulator in this process, on the virtual clock.
#include <algorithm>
#include <cmath>

#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

using AudioTest = SimulatedSkypeTest;

// The peak of the last samples a device was given to play.
float peak(const std::vector<float>& samples) {
  float p = 0;
  for (size_t i = samples.size() > 4800 ? samples.size() - 4800 : 0; i < samples.size(); ++i)
    p = std::max(p, std::abs(samples[i]));
  return p;
}

// Once Skype is attached, the handset's microphone is heard on the virtual microphone and what
// reaches the virtual speaker (the far side) on the handset's earpiece; when Skype moves its sound
// elsewhere it is put back on the virtual devices.
TEST_F(AudioTest, TheHandsetIsRoutedThroughTheVirtualDevicesAndSkypeKeptOnThem) {
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  const auto handsetDevice = *handset->audioDevice();
  const auto microphone = *host->deviceByUID("KAVROVirtualMicrophone");
  const auto speaker = *host->deviceByUID("KAVROVirtualSpeaker");
  auto onVirtualDevices = [&] { return sim->audioIn() == "KAVROVirtualMicrophone" && sim->audioOut() == "KAVROVirtualSpeaker"; };
  EXPECT_TRUE(runUntil(onVirtualDevices)) << sim->audioIn() << ", " << sim->audioOut();

  sim::InputSignal tone;
  tone.kind = sim::InputSignal::Kind::Sine;
  tone.frequency = 1000;
  tone.level = 0.5;
  host->setInputSignal(handsetDevice, tone);  // the user speaks
  host->setInputSignal(speaker, tone);         // the far side speaks
  foundation::RunLoop::main().runFor(std::chrono::seconds(1));
  EXPECT_GT(peak(host->playedOutput(microphone)), 0.1f) << "the handset's microphone on the virtual microphone";
  EXPECT_GT(peak(host->playedOutput(handsetDevice)), 0.1f) << "the far side on the handset";

  sim->setAudioIn("Built-in Microphone");
  sim->setAudioOut("Built-in Output");
  ASSERT_FALSE(onVirtualDevices());
  EXPECT_TRUE(runUntil(onVirtualDevices)) << sim->audioIn() << ", " << sim->audioOut();
}

}  // namespace
