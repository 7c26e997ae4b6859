// A control center with one simulated Kite-1 handset of either version, and key tones of the
// test's own that tell each other apart by their loudness.
#pragma once

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/Bundle.h"
#include "simulators/handsets/kite1v1/Kite1v1Handset.h"
#include "simulators/handsets/kite1v2/Kite1v2Handset.h"
#include "tests/controlcenter/core/HandsetFixture.h"
#include "tests/controlcenter/core/ToneFile.h"
#include "tests/support/TestEnvironment.h"

namespace kavro::test {

class Kite1Fixture : public HandsetFixture {
 protected:
  static constexpr uint32_t kLocation = 0x14100000;

  void SetUp() override {
    const auto bundle = TestEnvironment::home() / "Kite1Tones";
    std::filesystem::create_directories(bundle);
    for (char key : std::string("#*123456789")) writeTone(bundle, key);
    foundation::Bundle::setMain(foundation::Bundle(bundle));
    HandsetFixture::SetUp();
    for (const char* name : {"UserListCursorUp", "UserListCursorDown", "DialOut", "Kite1UserListClicked",
                             "OpenChatWindow", "Kite1RingStyleChanged"}) {
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { notices.push_back(n.name); });
    }
  }

  // The key tone of a key character, of its own loudness.
  static double toneLevel(char key) { return key == '#' ? 0.2 : key == '*' ? 0.3 : 0.35 + 0.05 * (key - '0'); }
  static void writeTone(const std::filesystem::path& folder, char key) {
    writeToneFile(folder / (std::string(1, key) + ".wav"), toneLevel(key));
  }
  // The loudest sample played on the handset's output since the last call.
  double tonePlayed() {
    const auto device = *handset->audioDevice();
    float peak = 0.0f;
    for (float sample : host->playedOutput(device)) peak = std::max(peak, std::fabs(sample));
    host->clearPlayedOutput(device);
    return peak;
  }

  // Plugs the version in ("Kite-1v1" or "Kite-1v2") and starts the control center; runs until the
  // handset is listed and working.
  void plugAndStart(const std::string& model) {
    handset = &plug(model, kLocation);
    start();
    ASSERT_TRUE(loop.runUntil([this] { return phone() && phone()->isConnectedToDevice(); }, foundation::seconds(10)));
    loop.runFor(foundation::seconds(0.1));
  }
  kro::KROPhoneCatKite1* phone() {
    for (const auto& p : monitor().connectedPhones())
      if (auto* kite = dynamic_cast<kro::KROPhoneCatKite1*>(p.get())) return kite;
    return nullptr;
  }
  bool isFirstVersion() const { return handset->description().productID == handsets::Kite1v1Handset::kProductID; }
  // One key by the handset's own code: a key code of the first version, a matrix code of the
  // second (pressed and let go).
  void press(uint32_t code) {
    handset->pressKey(code);
    handset->releaseKey(code);
    loop.runFor(foundation::seconds(0.01));
  }
  bool ledOn() const {
    return isFirstVersion() ? static_cast<handsets::Kite1v1Handset*>(handset)->isLEDOn()
                            : static_cast<handsets::Kite1v2Handset*>(handset)->isLEDOn();
  }
  std::vector<handsets::SwitchLog::Change> ledChanges() const {
    return isFirstVersion() ? static_cast<handsets::Kite1v1Handset*>(handset)->ledChanges()
                            : static_cast<handsets::Kite1v2Handset*>(handset)->ledChanges();
  }

  handsets::SimulatedHandset* handset = nullptr;
};

}  // namespace kavro::test
