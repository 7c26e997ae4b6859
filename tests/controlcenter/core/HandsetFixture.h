// A control center with simulated handsets, a scripted Skype client that knows the calls the
// test makes up, a Skype window that the test puts in front or not, and the recorder commands
// the control center sends.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/SkypeWords.h"
#include "platform/scripting/Scripting.h"
#include "tests/controlcenter/core/PhoneFixture.h"

namespace kavro::test {

class HandsetFixture : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "PhoneDeviceInfoChanged", [this](const foundation::Notification& n) { notices.push_back(n.name); });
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

  // Starts the control center; from then on the recorder commands are kept.
  void startRecordingCommands() {
    start();
    controller->recorderController()->setCommandChannel([this](const std::string& t) { recorderCommands.push_back(t); });
  }

  // Plugs a handset into the running control center: its audio devices first, and its HID
  // services once the device monitor lists them (the host's audio notices come on a thread of
  // their own, which the virtual clock does not wait for).
  void hotPlug(handsets::SimulatedHandset& handset) {
    handset.plugInAudio();
    const auto wanted = handset.audioDevices();
    ASSERT_TRUE(loop.runUntil(
        [&] {
          size_t listed = 0;
          for (const auto& device : controller->audioDeviceMonitor()->availableDevices())
            listed += std::count(wanted.begin(), wanted.end(), device->deviceID());
          return listed == wanted.size();
        },
        foundation::seconds(5)));
    hidPluggedAt = foundation::Clock::now();
    handset.plugIn();
  }

  // The listed handset of that model class at that location; null when there is none.
  template <class Phone>
  Phone* listedPhone(uint32_t location) {
    for (const auto& p : monitor().connectedPhones())
      if (auto* phone = dynamic_cast<Phone*>(p.get()); phone && phone->locationID() == int32_t(location)) return phone;
    return nullptr;
  }
  // Starts the control center (keeping the recorder commands from then on), plugs the handset in
  // and runs until its handset object is listed; notices of the start are forgotten.
  template <class Phone, class Model>
  Model& startAndPlug(std::unique_ptr<Model> handset) {
    startRecordingCommands();
    notices.clear();
    auto& model = *handset;
    handsets.push_back(std::move(handset));
    hotPlug(model);
    const uint32_t location = model.locationID();
    EXPECT_TRUE(loop.runUntil([&] { return listedPhone<Phone>(location) != nullptr; }, foundation::seconds(10)));
    loop.runFor(foundation::seconds(0.1));
    return model;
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
    recorderCommands.clear();
    scripting::clearScriptRuns();
  }

  std::map<std::string, std::string> calls;
  bool skypeInFront = false;
  Texts skypeActivations;
  Texts recorderCommands;
  foundation::Clock::time_point hidPluggedAt;  // of the last hotPlug()
};

}  // namespace kavro::test
