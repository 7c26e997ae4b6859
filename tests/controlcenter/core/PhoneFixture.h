// A control center on the simulated host with simulated handsets: the notices of handset
// detection are recorded, and handsets plugged through the fixture go before the controller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROPhoneMonitor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"

namespace kavro::test {

class PhoneFixture : public ControlCenterFixture {
 protected:
  void SetUp() override {
    ControlCenterFixture::SetUp();
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    for (const char* name : {"DevicePlunIn", "DevicePullOut", "ActivePhoneChanged"}) {
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { notices.push_back(n.name); });
    }
  }
  void TearDown() override {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    controller.reset();
    handsets.clear();
  }
  handsets::SimulatedHandset& plug(const std::string& model, uint32_t location) {
    handsets.push_back(handsets::makeHandset(model, location));
    handsets.back()->plugIn();
    return *handsets.back();
  }
  // Long enough for the 2 s settling of a HID arrival and the framework's 0.5 s delay.
  void settle() { loop.runFor(foundation::seconds(6)); }
  kro::KROPhoneMonitor& monitor() { return *controller->phoneMonitor(); }
  // Starts the control center with one handset of the model attached; answers its audio device.
  coreaudio::AudioDeviceID startWithHandset(const std::string& model) {
    auto& handset = plug(model, 0x14100000);
    start();
    settle();
    return *handset.audioDevice();
  }

  std::shared_ptr<sim::SimAudioHost> host;
  std::vector<std::unique_ptr<handsets::SimulatedHandset>> handsets;
  Texts notices;
};

}  // namespace kavro::test
