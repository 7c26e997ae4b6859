// A control center with one simulated Kite-1 handset of either version, a scripted Skype client
// that knows the calls the test makes up, a Skype window that the test puts in front or not, and
// key tones of the test's own that tell each other apart by their loudness.
#pragma once

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/SkypeWords.h"
#include "platform/foundation/Bundle.h"
#include "platform/scripting/Scripting.h"
#include "simulators/handsets/kite1v1/Kite1v1Handset.h"
#include "simulators/handsets/kite1v2/Kite1v2Handset.h"
#include "tests/controlcenter/core/PhoneFixture.h"
#include "tests/controlcenter/core/ToneFile.h"
#include "tests/support/TestEnvironment.h"

namespace kavro::test {

class Kite1Fixture : public PhoneFixture {
 protected:
  static constexpr uint32_t kLocation = 0x14100000;

  void SetUp() override {
    const auto bundle = TestEnvironment::home() / "Kite1Tones";
    std::filesystem::create_directories(bundle);
    for (char key : std::string("#*123456789")) writeTone(bundle, key);
    foundation::Bundle::setMain(foundation::Bundle(bundle));
    PhoneFixture::SetUp();
    for (const char* name : {"UserListCursorUp", "UserListCursorDown", "DialOut", "Kite1UserListClicked",
                             "OpenChatWindow", "Kite1RingStyleChanged", "PhoneDeviceInfoChanged"}) {
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { notices.push_back(n.name); });
    }
    scripting::setSkypeClientHandler([this](const scripting::SkypeAction& action) -> std::optional<scripting::Descriptor> {
      using Kind = scripting::SkypeAction::Kind;
      if (action.kind == Kind::IsFrontMost) return scripting::Descriptor::boolean(skypeInFront);
      if (action.kind == Kind::Activate) skypeActivations.push_back(action.application);
      return scripting::Descriptor();
    });
    // Calls are looked up with three queries; the answers come from the calls made up here.
    skype->answerWith([this](const std::string& command) -> std::optional<std::string> {
      const auto words = kro::skypetext::words(command);
      if (words.size() != 4 || words[0] != "GET" || words[1] != "CALL") return std::nullopt;
      const auto it = calls.find(words[2] + " " + words[3]);
      if (it == calls.end()) return std::nullopt;
      return "CALL " + words[2] + " " + words[3] + " " + it->second;
    });
  }
  void TearDown() override {
    scripting::setSkypeClientHandler({});
    PhoneFixture::TearDown();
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

  // A call Skype reports: its type and partner are answered when asked, then the status text.
  void call(const std::string& id, const std::string& type, const std::string& status,
            const std::string& partner = "alice") {
    calls[id + " TYPE"] = type;
    calls[id + " STATUS"] = status;
    calls[id + " PARTNER_HANDLE"] = partner;
    skype->notify("CALL " + id + " STATUS " + status);
    loop.runFor(foundation::seconds(0.01));
  }
  // What was sent to Skype, without the control center's own polls.
  Texts sent() const {
    Texts texts;
    for (const auto& text : skype->texts())
      if (text != "GET AUDIO_IN" && text != "GET AUDIO_OUT" && text != "GET MUTE") texts.push_back(text);
    return texts;
  }
  void clearHappenings() {
    skype->clear();
    skypeActivations.clear();
    notices.clear();
  }

  handsets::SimulatedHandset* handset = nullptr;
  std::map<std::string, std::string> calls;
  bool skypeInFront = false;
  Texts skypeActivations;
};

}  // namespace kavro::test
