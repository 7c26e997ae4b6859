// A control center with one simulated screen handset, and a screen that only notes the keys it
// is given, for following keys from the handset's matrix to the screens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/Screenable.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"
#include "tests/controlcenter/core/PhoneFixture.h"

namespace kavro::test {

class KeyLogScreen : public screens::Screenable {
 public:
  using Manager = screens::ScreenManager;
  using Text = screens::Text;
  void onLeftmenu(const Text&, Manager&) override { log.push_back("left"); }
  void onRecord(const Text&, Manager&) override { log.push_back("record"); }
  void onRightmenu(const Text&, Manager&) override { log.push_back("right"); }
  void onYes(const Text&, Manager&) override { log.push_back("yes"); }
  void onNo(const Text&, Manager&) override { log.push_back("no"); }
  void onUp(const Text&, Manager&) override { log.push_back("up"); }
  void onDown(const Text&, Manager&) override { log.push_back("down"); }
  void onSkype(const Text&, Manager&) override { log.push_back("skype"); }
  void onOut(const Text&, Manager&) override { log.push_back("out"); }
  void onList(const Text&, Manager&) override { log.push_back("list"); }
  void onDigit(const Text& key, Manager&) override { log.push_back("digit " + key.value_or("?")); }
  void onAsterisk(const Text&, Manager&) override { log.push_back("*"); }
  void onSharp(const Text&, Manager&) override { log.push_back("#"); }
  void onVolumeUp(const Text&, Manager&) override { log.push_back("vol+"); }
  void onVolumeDown(const Text&, Manager&) override { log.push_back("vol-"); }
  void onMute(const Text&, Manager&) override { log.push_back("mute"); }
  graphics::Image getComposedImage() override { return graphics::Image(96, 64); }
  Texts log;
};

class Kite2Fixture : public PhoneFixture {
 protected:
  static constexpr uint32_t kLocation = 0x14100000;

  // Plugs the handset in and starts the control center; runs until the command object has set
  // up the keys (the screen manager is due one second later).
  void plugAndStart() {
    sim = static_cast<handsets::Kite2v2Handset*>(&plug("Kite-2v2", kLocation));
    start();
    ASSERT_TRUE(loop.runUntil([this] { return sim->keysEnabled(); }, foundation::seconds(10)));
  }
  // Everything up, the screen manager included.
  void startRunning() {
    plugAndStart();
    loop.runFor(foundation::seconds(1.5));
    ASSERT_TRUE(phone() && phone()->screenManager());
  }
  kro::KROPhoneKite2v2* phone() {
    for (const auto& p : monitor().connectedPhones())
      if (auto* kite = dynamic_cast<kro::KROPhoneKite2v2*>(p.get())) return kite;
    return nullptr;
  }
  // A key goes down and comes up again at once (the release is a key event of its own).
  void tap(uint32_t code) {
    sim->pressKey(code);
    sim->releaseKey(code);
    loop.runFor(foundation::seconds(0.01));
  }
  std::shared_ptr<KeyLogScreen> pushKeyLog() {
    auto screen = std::make_shared<KeyLogScreen>();
    phone()->screenManager()->pushScreen(screen);
    return screen;
  }

  handsets::Kite2v2Handset* sim = nullptr;
};

}  // namespace kavro::test
