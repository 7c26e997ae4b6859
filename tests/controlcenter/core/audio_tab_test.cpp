// The audio tab: its four device menus, and the volume sliders and mute buttons of the handset
// selected in the device table, both ways.
#include <gtest/gtest.h>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSystemAudio.h"
#include "tests/controlcenter/core/WindowsFixture.h"

using foundation::seconds;
using kavro::test::Texts;
using View = kro::AudioControlPanelView;

namespace {

class AudioTabTest : public kavro::test::WindowsFixture {
 protected:
  void SetUp() override {
    WindowsFixture::SetUp();
    for (const char* uid : {"usb-mic-1", "usb-mic-2", "usb-mic-3"}) {
      sim::AudioDeviceDescription mic;
      mic.name = "USB Mic";
      mic.uid = uid;
      mic.inputStreams = {1};
      mics.push_back(host->addDevice(mic));
    }
  }
  void startAndLoad(const std::vector<std::pair<std::string, uint32_t>>& models = {}) {
    startWith(models);
    controller->recorderController()->setCommandChannel([this](const std::string& c) { recorderCommands.push_back(c); });
    load();
  }
  kavro::test::RecordingAudioTab& tab() { return views.audioTab; }
  kro::AudioControlPanel& audio() { return interface->audioControlPanel; }
  sim::AudioDeviceID addDevice(const std::string& name, bool input) {
    sim::AudioDeviceDescription device;
    device.name = device.uid = name;
    (input ? device.inputStreams : device.outputStreams) = {2};
    const auto id = host->addDevice(device);
    loop.runFor(seconds(0.1));
    return id;
  }
  // The row-less notices the window posts when no row is selected.
  void postNoRow() {
    for (const char* name : {kro::kUpdateSelectedDeviceIndex, kro::kUpdateSelectedDeviceVolume, kro::kUpdateSelectedDeviceMute})
      foundation::NotificationCenter::defaultCenter().post(name, {}, {{kro::kDevIndex, -1}});
  }

  std::vector<sim::AudioDeviceID> mics;
  Texts recorderCommands;
};

}  // namespace

// The menus list the devices of their direction in the device list's order, repeats of a name
// numbered; Skype's menus leave out the virtual devices (listed first here) and select the routed
// device, the system's select the default. Choosing an item acts on the device that item shows.
TEST_F(AudioTabTest, DeviceMenusShowAndChooseTheDevicesTheyList) {
  startAndLoad();
  const Texts systemInputs{"KAVRO Microphone with tovaCAP", "KAVRO Speaker with tovaCAP", "Built-in Microphone",
                           "USB Mic", "USB Mic #2", "USB Mic #3"};
  EXPECT_EQ(tab().items[View::kSystemAudioIn], systemInputs);
  EXPECT_EQ(tab().chosen(View::kSystemAudioIn), "Built-in Microphone");
  EXPECT_EQ(tab().items[View::kSkypeAudioIn], (Texts{"Built-in Microphone", "USB Mic", "USB Mic #2", "USB Mic #3"}));
  EXPECT_EQ(tab().items[View::kSkypeAudioOut], Texts{"Built-in Output"});
  // Nothing is routed yet: the first item is selected, and nothing happens until the user chooses.
  EXPECT_EQ(tab().selected[View::kSkypeAudioIn], 0);
  EXPECT_FALSE(controller->audioRouter()->microphoneSrcUid());
  EXPECT_TRUE(recorderCommands.empty());

  tab().selected[View::kSkypeAudioIn] = 2;  // "USB Mic #2"
  audio().selectSkypeAudioInDevice();
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), "usb-mic-2");
  EXPECT_EQ(recorderCommands, Texts{"SET AUDIO_IN usb-mic-2"});
  EXPECT_EQ(tab().chosen(View::kSkypeAudioIn), "USB Mic #2");  // the router's notice refreshed the menu

  tab().selected[View::kSkypeAudioOut] = 0;
  audio().selectSkypeAudioOutDevice();
  EXPECT_EQ(controller->audioRouter()->speakerDestUid(), "BuiltInOutput");
  EXPECT_EQ(recorderCommands.back(), "SET AUDIO_OUT BuiltInOutput");

  tab().selected[View::kSystemAudioIn] = 5;  // "USB Mic #3"
  audio().selectSystemAudioInDevice();
  EXPECT_EQ(kro::KROSystemAudio::audioIn(), mics[2]);
  loop.runFor(seconds(0.1));
  EXPECT_EQ(tab().chosen(View::kSystemAudioIn), "USB Mic #3");

  // An index beyond the list, or an empty menu, does nothing.
  recorderCommands.clear();
  tab().selected[View::kSkypeAudioIn] = 9;
  audio().selectSkypeAudioInDevice();
  tab().selected[View::kSkypeAudioIn] = -1;
  audio().selectSkypeAudioInDevice();
  EXPECT_TRUE(recorderCommands.empty());
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), "usb-mic-2");
}

// While another tab is shown the menus keep what they listed, and a choice acts on what they show;
// the next change that arrives while the audio tab is shown refreshes them.
TEST_F(AudioTabTest, MenusRefreshOnlyWhileTheTabIsShown) {
  startAndLoad();
  tab().tabSelected = false;
  const auto before = tab().items;
  addDevice("Headset Mic", true);
  EXPECT_EQ(tab().items, before);
  tab().selected[View::kSkypeAudioIn] = 1;
  audio().selectSkypeAudioInDevice();
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), "usb-mic-1");

  tab().tabSelected = true;
  addDevice("Headset Speaker", false);
  EXPECT_EQ(tab().items[View::kSkypeAudioIn].back(), "Headset Mic");
  EXPECT_EQ(tab().items[View::kSkypeAudioOut].back(), "Headset Speaker");
  EXPECT_EQ(tab().chosen(View::kSkypeAudioIn), "USB Mic");
}

// The handset's sliders and buttons: moving a slider sets the handset's device and its stored
// settings; a volume step on the handset shows on the slider within 0.1 s; without a selected
// handset the controls are disabled and change nothing.
TEST_F(AudioTabTest, VolumeControlsFollowTheSelectedHandsetBothWays) {
  startAndLoad({{"Kite-2v2", 0x14100000}});
  const auto device = *handsets[0]->audioDevice();
  auto* phone = monitor().currentPhone();
  loop.runFor(seconds(0.1));
  EXPECT_TRUE(tab().slidersEnabled);
  EXPECT_DOUBLE_EQ(tab().sliders[View::kOut], phone->getAudioOutVolume() * 100.0);

  tab().sliders[View::kIn] = 37;
  audio().setSelectedDeviceAudioInVolume();
  tab().sliders[View::kOut] = 80;
  audio().setSelectedDeviceAudioOutVolume();
  EXPECT_FLOAT_EQ(*host->volume(device, true, 0), 0.37f);
  EXPECT_FLOAT_EQ(*host->volume(device, false, 0), 0.8f);
  auto stored = *kro::KROPhone::getConfigurationOfPhone(kro::KROPhoneCatKite2::kModelKey);
  EXPECT_FLOAT_EQ(stored["AudioInVolume"].floatValue(), 0.37f);
  EXPECT_FLOAT_EQ(stored["AudioOutVolume"].floatValue(), 0.8f);

  tab().buttons[View::kOut] = true;
  audio().setSelectedDeviceAudioOutMute();
  EXPECT_EQ(host->mute(device, false, 0), true);
  tab().buttons[View::kIn] = true;
  audio().setSelectedDeviceAudioInMute();
  EXPECT_FLOAT_EQ(*host->volume(device, true, 0), 0.0f);  // the input mute is a volume of 0
  stored = *kro::KROPhone::getConfigurationOfPhone(kro::KROPhoneCatKite2::kModelKey);
  EXPECT_TRUE(stored["AudioOutMute"].boolValue());
  EXPECT_TRUE(stored["AudioInMute"].boolValue());

  // The handset's own volume key: the first press shows the volume screen, the second steps.
  constexpr uint32_t kVolumeUp = 0x42;
  tap(0, kVolumeUp);
  tap(0, kVolumeUp);
  const float stepped = *host->volume(device, false, 0);
  EXPECT_GT(stepped, 0.85f);
  loop.runFor(seconds(0.1));
  EXPECT_FLOAT_EQ(float(tab().sliders[View::kOut]), stepped * 100.0f);

  // No row selected.
  postNoRow();
  EXPECT_FALSE(tab().slidersEnabled);
  EXPECT_FALSE(tab().buttonsEnabled);
  EXPECT_EQ(audio().selectedDeviceIndex(), -1);
  tab().sliders[View::kOut] = 10;
  audio().setSelectedDeviceAudioOutVolume();
  tab().buttons[View::kOut] = false;
  audio().setSelectedDeviceAudioOutMute();
  EXPECT_FLOAT_EQ(*host->volume(device, false, 0), stepped);
  EXPECT_EQ(host->mute(device, false, 0), true);
}
