// kite.2 keeps Skype's sound on the virtual devices and routes the handset into them: on the
// simulated host, with the Skype client simulator in this process, on the virtual clock.
#include <algorithm>
#include <cmath>

#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

using AudioTest = SimulatedSkypeTest;
using mtcoreaudio::MTCoreAudioDevice;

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

namespace {

// The handset's volume keys step the earpiece's volume over the seven marks of the output slider:
// the volume page shows, the handset is sent its level and the device takes the volume that goes
// with it; the volume stops at the ends.
TEST_F(AudioTest, TheVolumeKeysStepTheHandsetsVolume) {
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(shows(0));
  const auto earpiece = *handset->audioDevice();
  ASSERT_TRUE(runUntil([&] { return std::abs(controller->outputVolumeSlider() - 2.0f / 3) < 1e-4f; }))
      << "the slider follows the device's 0.6 of the attach: " << controller->outputVolumeSlider();
  struct Step {
    uint8_t key;
    int level;
    float volume;
  };
  for (const Step& step : {Step{0x32, 5, 0.8f}, Step{0x32, 6, 1.0f}, Step{0x32, 6, 1.0f}, Step{0x33, 5, 0.8f},
                           Step{0x33, 4, 0.6f}, Step{0x33, 3, 0.4f}, Step{0x33, 2, 0.2f}, Step{0x33, 1, 0.1f},
                           Step{0x33, 0, 0.0f}, Step{0x33, 0, 0.0f}}) {
    SCOPED_TRACE(std::to_string(step.level));
    handset->pressKey(step.key);
    ASSERT_TRUE(runUntil([&] { return handset->state().volumeLevel == step.level && controller->screenState() == 24; }));
    EXPECT_FLOAT_EQ(*host->volume(earpiece, false, 1), step.volume);
    EXPECT_FLOAT_EQ(*host->volume(earpiece, false, 2), step.volume);
    EXPECT_EQ(controller->volumeLevel(), step.level);
  }
  ASSERT_TRUE(shows(24));
  keepPicture("volume");
  handset->pressKey(0x20);
  ASSERT_TRUE(shows(0));
}

// A volume key shows the audio page, where the volume it sets is seen: from a screen (which
// shows the volume page) and where no screen takes the key (the handset's screen stays).
TEST_F(AudioTest, TheVolumeKeysShowTheAudioPage) {
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(shows(0));
  for (const auto& [state, then] : {std::pair{0u, 24u}, std::pair{36u, 36u}}) {
    SCOPED_TRACE(state);
    controller->setLCMUIStatus(state);
    window.pages.clear();
    handset->pressKey(0x33);
    ASSERT_TRUE(runUntil([&] { return !window.pages.empty(); }));
    EXPECT_EQ(window.pages, std::vector<int>{0});
    EXPECT_EQ(controller->screenState(), then);
    if (state == 0) {
      EXPECT_TRUE(runUntil([&] { return handset->state().volumeLevel == 3; })) << "one down from 0.6";
    }
  }
}

}  // namespace

namespace {

// When Skype attaches, a handset left silent or muted (by another program, before Skype came) is
// made heard: its volume of 0 is raised to 0.5 on both of the earpiece's channels and on the
// microphone, the muted channels are unmuted, and the output slider shows the new volume. A
// volume of 0 set while Skype is attached stays.
TEST_F(AudioTest, SkypesAttachMakesASilentAndMutedHandsetHeard) {
  sim->delayNextAttach(std::chrono::seconds(2));
  begin();
  ASSERT_TRUE(runUntil([&] { return controller->handsetOutputDevice() && controller->handsetInputDevice(); }));
  settle();
  const auto handsetDevice = *handset->audioDevice();
  const auto mixer = MTCoreAudioDevice::deviceWithID(handsetDevice);
  constexpr int kOut = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection, kIn = mtcoreaudio::kMTCoreAudioDeviceRecordDirection;
  const auto silence = [&] {
    for (uint32_t channel : {1u, 2u}) mixer->setVolume(0, channel, kOut);
    mixer->setMute(true, 0, kOut);
    mixer->setVolume(0, 0, kIn);
    mixer->setMute(true, 0, kIn);
  };
  silence();
  ASSERT_TRUE(runUntil([&] { return controller->outputVolumeSlider() == 0; }));
  ASSERT_NE(window.texts.back(), "Ready") << "Skype has not attached yet";

  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  settle();
  EXPECT_EQ(host->volume(handsetDevice, false, 1), 0.5f);
  EXPECT_EQ(host->volume(handsetDevice, false, 2), 0.5f);
  EXPECT_EQ(host->mute(handsetDevice, false, 0), false);
  EXPECT_EQ(host->volume(handsetDevice, true, 0), 0.5f);
  EXPECT_EQ(host->mute(handsetDevice, true, 0), false);
  EXPECT_NEAR(controller->outputVolumeSlider(), 0.5f + 0.1f * 5 / 6, 1e-5f);

  silence();
  settle();
  EXPECT_EQ(host->volume(handsetDevice, false, 1), 0.0f);
  EXPECT_EQ(host->mute(handsetDevice, true, 0), true);
  EXPECT_EQ(controller->outputVolumeSlider(), 0.0f);
}

// The audio page's pop-ups: the routing ones list the physical devices only (the handset's own
// chosen), the default ones every device, each with its own ids; devices of one name are told
// apart by a number; the lists follow the devices as they come and go, and the choices act: a
// default device is made the system's, a routing choice moves the far side to that device.
TEST_F(AudioTest, TheDevicePopUpsListTheDevicesAndTheirChoicesAct) {
  auto description = sim::HostDescription::builtInDefault();
  sim::AudioDeviceDescription headset;
  headset.name = "USB Headset";
  headset.uid = "Headset1";
  headset.outputStreams = {2};
  description.devices.push_back(headset);
  headset.uid = "Headset2";
  description.devices.push_back(headset);
  host = sim::SimAudioHost::install(description);
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  const auto& menus = controller->audioDeviceMenus();
  EXPECT_TRUE(menus.routingEnabled);
  EXPECT_EQ(menus.routingOut, (std::vector<std::string>{"Built-in Output", "USB Headset", "USB Headset #2", "kite.2"}));
  EXPECT_EQ(menus.defaultOut, (std::vector<std::string>{"KAVRO Microphone with tovaCAP", "KAVRO Speaker with tovaCAP",
                                                        "Built-in Output", "USB Headset", "USB Headset #2", "kite.2"}));
  EXPECT_EQ(menus.routingIn, (std::vector<std::string>{"Built-in Microphone", "kite.2"}));
  EXPECT_EQ(menus.routingOutSelected, 3);
  EXPECT_EQ(menus.routingInSelected, 1);
  EXPECT_EQ(menus.defaultOutSelected, 2);
  EXPECT_EQ(menus.defaultInSelected, 2);

  controller->onChangeDefaultAudioOutDevice(4);
  ASSERT_TRUE(runUntil([&] { return menus.defaultOutSelected == 4; }));
  EXPECT_EQ(*host->deviceByUID("Headset2"), MTCoreAudioDevice::defaultOutputDevice()->deviceID());
  controller->onChangeDefaultAudioOutDevice(6);  // beyond the list: nothing
  controller->onChangeSkypeAudioOutDevice(-1);
  EXPECT_EQ(menus.defaultOutSelected, 4);

  host->removeDevice(*host->deviceByUID("Headset1"));
  ASSERT_TRUE(runUntil([&] { return menus.routingOut.size() == 3; }));
  EXPECT_EQ(menus.routingOut, (std::vector<std::string>{"Built-in Output", "USB Headset", "kite.2"}));
  EXPECT_EQ(menus.defaultOut[menus.defaultOutSelected], "USB Headset");

  // The far side on the headset instead of the handset.
  sim::InputSignal tone;
  tone.kind = sim::InputSignal::Kind::Sine;
  host->setInputSignal(*host->deviceByUID("KAVROVirtualSpeaker"), tone);
  controller->onChangeSkypeAudioOutDevice(1);
  const auto headsetDevice = *host->deviceByUID("Headset2");
  host->clearPlayedOutput(headsetDevice);
  foundation::RunLoop::main().runFor(std::chrono::seconds(1));
  EXPECT_GT(peak(host->playedOutput(headsetDevice)), 0.1f);
}

}  // namespace
