// The control center's main interface over recording views, on the simulated host with simulated
// handsets, with the control center's own bundle for its texts. The selection notices the main
// window posts are recorded with their row.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controlcenter/core/KRODeviceSelection.h"
#include "controlcenter/core/KROMainInterface.h"
#include "controlcenter/core/KROPhone.h"
#include "platform/foundation/Bundle.h"
#include "simulators/handsets/vd40800chip/VD40800Handset.h"
#include "tests/controlcenter/core/PhoneFixture.h"
#include "tests/controlcenter/core/RecordingViews.h"

namespace kavro::test {

class WindowsFixture : public PhoneFixture {
 protected:
  void SetUp() override {
    foundation::Bundle::setMain(foundation::Bundle(KAVRO_BIN_DIR "/../root/Applications/KAVRO Control Center.app"));
    PhoneFixture::SetUp();
    // The families' settings as on a first run, whatever tests of this process stored before.
    const foundation::Dictionary volumes{{"AudioInVolume", 0.5},  {"AudioOutVolume", 0.5}, {"AudioInMute", false},
                                         {"AudioOutMute", false}, {"KeyToneVolume", 0.5}};
    foundation::Dictionary kite1 = volumes, kite2 = volumes;
    kite1["CustomizedInfo"] = foundation::Dictionary{
        {"RingStyle", 1}, {"CustomKey1FunctionIndex", 0}, {"CustomKey2FunctionIndex", 1}, {"CustomKey3FunctionIndex", 2}};
    kite2["CustomizedInfo"] = foundation::Dictionary{{"RingStyle", 1}};
    kro::KROPhone::setConfigurationForPhone(kite1, "Kite-1 USB Phone");
    kro::KROPhone::setConfigurationForPhone(kite2, "Kite-2 USB Phone");
    for (const char* name : {kro::kUpdateSelectedDeviceIndex, kro::kUpdateSelectedDeviceVolume, kro::kUpdateSelectedDeviceMute})
      foundation::NotificationCenter::defaultCenter().addObserver(&selections, name, [this](const foundation::Notification& n) {
        selections.emplace_back(n.name, kro::devIndexOf(n));
      });
  }
  void TearDown() override {
    foundation::NotificationCenter::defaultCenter().removeObserver(&selections);
    interface.reset();
    PhoneFixture::TearDown();
  }

  // Plugs the handsets in (model, location) and starts the control center with them attached.
  void startWith(const std::vector<std::pair<std::string, uint32_t>>& models) {
    for (const auto& [model, location] : models) plug(model, location);
    start();
    settle();
  }
  void load() { interface = views.load(); }
  kro::ControlPanel& panel() { return interface->controlPanel; }
  RecordingMainWindow& window() { return views.mainWindow; }
  // A key of a screen handset goes down and up.
  void tap(size_t handset, uint32_t code) {
    auto& chip = static_cast<handsets::VD40800Handset&>(*handsets[handset]);
    chip.pressKey(code);
    chip.releaseKey(code);
    loop.runFor(foundation::seconds(0.05));
  }

  RecordingViews views;
  std::unique_ptr<kro::KROMainInterface> interface;
  std::vector<std::pair<std::string, int32_t>> selections;  // notice name, "devIndex"
};

}  // namespace kavro::test
