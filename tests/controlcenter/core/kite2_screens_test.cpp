// The screen handset's screens from key reports to the picture on its display and to what
// they reach: the volume of its audio device, its ring tones, Skype's window, Skype's calls.
// The control center runs with its own bundle (texts, icons, ring tones of the build tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "controlcenter/screens/CallFailedScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/PcModeScreen.h"
#include "controlcenter/screens/RingToneSettingScreen.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/SkypeOutScreen.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "controlcenter/screens/resources.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/scripting/Scripting.h"
#include "platform/vd40800/RingTone.h"
#include "tests/controlcenter/core/Kite2Fixture.h"

using namespace kavro::test;
using foundation::seconds;

namespace {

// Raw codes of the handset's key matrix.
enum Key : uint32_t {
  kLeft = 0x51, kRight = 0x31, kYes = 0x52, kNo = 0x32, kUp = 0x21, kDown = 0x22, kSkype = 0x53, kList = 0x33,
  kVolumeUp = 0x42, kVolumeDown = 0x12, kMuteKey = 0x11, kDigit0 = 0x25, kDigit2 = 0x13, kDigit3 = 0x14, kDigit7 = 0x24,
};

class Kite2Screens : public Kite2Fixture {
 protected:
  void SetUp() override {
    Kite2Fixture::SetUp();
    foundation::Bundle::setMain(foundation::Bundle(bundlePath()));
    screens::resources::setBundle(foundation::Bundle(bundlePath()));
    // Skype answers the model nothing; its own queries (the load, the current user asked for
    // every second) are left out of what the screens sent.
    model->setCommandSender([this](const std::string& command) -> screens::Text {
      if (!command.starts_with("GET ") && !command.starts_with("SEARCH ") && !command.starts_with("PROTOCOL "))
        modelCommands.push_back(command);
      return std::nullopt;
    });
  }

  static std::filesystem::path bundlePath() { return KAVRO_BIN_DIR "/../root/Applications/KAVRO Control Center.app"; }

  // Running, with Skype attached: the idle screen at the root.
  void startAttached() {
    startRunning();
    model->setAttached(true);
    manager().onSkypeConnected();
  }

  screens::ScreenManager& manager() { return *phone()->screenManager(); }
  screens::Screenable& top() { return *manager().screenStack().back(); }
  // What the handset shows is what the top screen draws.
  bool showsTopScreen() { return sim->picture().samePixels(top().getComposedImage()); }

  static std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  screens::SkypeController* model = screens::SkypeController::getInstance();
  Texts modelCommands;
};

}  // namespace

TEST_F(Kite2Screens, VolumeKeysStepTheHandsetsVolumeInSixBandsAndTheScreenClosesASecondLater) {
  startAttached();
  phone()->setAudioOutVolume(0.0f, true);
  tap(kVolumeUp);  // shows the volume, changes nothing
  ASSERT_TRUE(screens::isExactly<screens::VolumeScreen>(top()));
  EXPECT_EQ(phone()->getAudioOutVolume(), 0.0f);
  const float twelfth = 1.0f / 12;
  const float expected[] = {twelfth, 3 * twelfth, 5 * twelfth, 7 * twelfth, 9 * twelfth, 11 * twelfth, 1.0f};
  for (float volume : expected) {
    tap(kVolumeUp);
    EXPECT_NEAR(phone()->getAudioOutVolume(), volume, 1e-3);
    EXPECT_NEAR(*host->volume(*sim->audioDevice(), false, 0), volume, 1e-3);
    EXPECT_TRUE(showsTopScreen());
  }
  tap(kVolumeDown);
  EXPECT_NEAR(phone()->getAudioOutVolume(), 0.75f, 1e-3);

  loop.runFor(seconds(0.9));
  ASSERT_TRUE(screens::isExactly<screens::VolumeScreen>(top()));
  tap(kUp);  // not a volume key: the close time runs on
  loop.runFor(seconds(0.1));
  EXPECT_TRUE(screens::isExactly<screens::IdleScreen>(top()));
  EXPECT_TRUE(showsTopScreen());
}

TEST_F(Kite2Screens, DigitsOnTheIdleScreenStartANumberThatYesDials) {
  startAttached();
  for (uint32_t key : {kDigit0, kDigit0, kDigit2, kDigit3, kDigit7}) tap(key);
  ASSERT_TRUE(screens::isExactly<screens::SkypeOutScreen>(top()));
  EXPECT_EQ(static_cast<screens::SkypeOutScreen&>(top()).number(), "00237");
  EXPECT_TRUE(showsTopScreen());
  modelCommands.clear();
  tap(kYes);
  EXPECT_EQ(modelCommands, Texts{"CALL 00237"});
  for (int i = 0; i < 5; ++i) tap(kRight);
  EXPECT_TRUE(screens::isExactly<screens::IdleScreen>(top()));
}

// A number dialled from the handset to a partner who is busy: connecting, then the failed-call
// notice for a second, then the idle screen again; no key is needed to get there. Each screen the
// handset shows on the way is kept as a picture (screenshots/busy-call-*.png in the build folder).
TEST_F(Kite2Screens, AnOutgoingCallToABusyPartnerEndsAsAFailedCall) {
  startAttached();
  // Skype's answers about the call it placed for the number.
  const std::map<std::string, std::string> call{
      {"TIMESTAMP", "1700000000"}, {"PARTNER_HANDLE", "00237"}, {"PARTNER_DISPNAME", ""}, {"STATUS", "ROUTING"},
      {"TYPE", "OUTGOING_PSTN"},   {"DURATION", "0"},           {"SEEN", "TRUE"},         {"CONF_ID", "0"},
      {"CONF_PARTICIPANTS_COUNT", "0"}};
  model->setCommandSender([&](const std::string& command) -> screens::Text {
    const std::string prefix = "GET CALL 7 ";
    if (command.starts_with(prefix)) {
      if (const auto it = call.find(command.substr(prefix.size())); it != call.end())
        return command.substr(4) + " " + it->second;
    }
    if (!command.starts_with("GET ") && !command.starts_with("SEARCH ")) modelCommands.push_back(command);
    return std::nullopt;
  });
  const std::filesystem::path folder = KAVRO_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  Texts pictures;
  auto keepPicture = [&](const std::string& name) {
    EXPECT_TRUE(showsTopScreen()) << name;
    const auto file = folder / ("busy-call-" + std::to_string(pictures.size() + 1) + "-" + name + ".png");
    EXPECT_EQ(sim->writeDisplayPng(file), 0) << file;
    pictures.push_back(name);
  };
  auto skypeSays = [&](const std::string& text) {
    skype->notify(text);
    loop.runFor(seconds(0.01));
  };

  for (uint32_t key : {kDigit0, kDigit0, kDigit2, kDigit3, kDigit7}) tap(key);
  keepPicture("dialling");
  tap(kYes);
  EXPECT_EQ(modelCommands, Texts{"CALL 00237"});
  skypeSays("CALL 7 STATUS ROUTING");
  ASSERT_TRUE(screens::isExactly<screens::CallRoutingScreen>(top()));
  keepPicture("connecting");
  skypeSays("CALL 7 STATUS BUSY");
  // The connecting screen is gone with the call; the failed-call notice stands on what was there.
  ASSERT_TRUE(screens::isExactly<screens::CallFailedScreen>(top()));
  const auto& stack = manager().screenStack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_TRUE(screens::isExactly<screens::IdleScreen>(*stack[0]));
  keepPicture("busy");
  loop.runFor(seconds(1.05));
  ASSERT_TRUE(screens::isExactly<screens::IdleScreen>(top()));
  keepPicture("idle");
  EXPECT_EQ(pictures, (Texts{"dialling", "connecting", "busy", "idle"}));
  // The call is over: no key ends it again.
  modelCommands.clear();
  tap(kNo);
  EXPECT_EQ(modelCommands, Texts{});
}

TEST_F(Kite2Screens, ContactsInTheirOrderAndTheMultiTapSearchFromKeysToPicture) {
  startAttached();
  for (const auto& [handle, name, status] : {std::tuple{"sam", "Sam", 4}, std::tuple{"rita", "rita", 5},
                                             std::tuple{"pat", "Pat", 0}, std::tuple{"quinn", "Quinn", 4}}) {
    auto contact = std::make_shared<screens::contactInfo>();
    contact->setHandle(std::string(handle));
    contact->setDispName(std::string(name));
    contact->setStatus(status);
    contact->setBuddyStatus(3);
    model->classifyContact(contact);
  }
  tap(kList);
  ASSERT_TRUE(screens::isExactly<screens::ContactListScreen>(top()));
  auto& list = static_cast<screens::ContactListScreen&>(top());
  EXPECT_EQ(list.sortedContactHandles(), (Texts{"pat", "rita", "quinn", "sam"}));  // online first, then by name
  Texts shown;
  for (int press = 0; press < 5; ++press) {
    tap(kDigit7);  // P, Q, R, S, P
    shown.push_back(list.sortedContactHandles()[list.currentContact()]);
    EXPECT_TRUE(showsTopScreen());
  }
  EXPECT_EQ(shown, (Texts{"pat", "quinn", "rita", "sam", "pat"}));
  modelCommands.clear();
  tap(kDown);
  tap(kYes);
  EXPECT_EQ(modelCommands, Texts{"CALL rita"});
}

// Every ring style has its tone in the bundle, in the format the chip plays; a tone style
// without a file is reported, silence and no style are not.
TEST_F(Kite2Screens, EveryRingStyleHasItsToneAndAMissingOneIsReported) {
  startRunning();
  kro::KROPhoneKite2v2& handset = *phone();
  std::vector<std::vector<vd40800::RingNote>> melodies;
  for (int style = 1; style <= 10; ++style) {
    SCOPED_TRACE(style);
    handset.setRingStyle(style);
    ASSERT_TRUE(handset.ringOn());
    EXPECT_TRUE(sim->isRinging());
    EXPECT_EQ(sim->ringTone(), fileBytes(bundlePath() / "Contents/Resources" / ("sample" + std::to_string(style) + ".srt")));
    const auto melody = sim->ringMelody();
    ASSERT_TRUE(melody);
    EXPECT_EQ(std::count(melodies.begin(), melodies.end(), *melody), 0);
    melodies.push_back(*melody);
    handset.ringOff();
  }
  Texts logged;
  const auto previous = foundation::setSystemLogHook([&](const std::string& line) { logged.push_back(line); });
  for (int style : {0, -1, 11}) {
    handset.setRingStyle(style);
    EXPECT_FALSE(handset.ringOn());
  }
  foundation::setSystemLogHook(previous);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].ends_with(": ring tone file sample11.srt is missing")) << logged[0];
}

TEST_F(Kite2Screens, MovingOverRingTonesPlaysEachAndStoresOnlyTheChosenOne) {
  startAttached();
  kro::KROPhoneKite2v2& handset = *phone();
  handset.setRingStyle(4);
  for (uint32_t key : {kLeft, kUp, kUp, kLeft, kDown, kLeft, kLeft}) tap(key);  // menu, settings, tones, ring tone
  ASSERT_TRUE(screens::isExactly<screens::RingToneSettingScreen>(top()));
  for (int style = 1; style <= 3; ++style) {
    SCOPED_TRACE(style);
    tap(kDown);
    EXPECT_TRUE(sim->isRinging());
    EXPECT_EQ(sim->ringTone(), fileBytes(bundlePath() / "Contents/Resources" / ("sample" + std::to_string(style) + ".srt")));
    EXPECT_EQ(handset.getRingStyle(), 4);
    loop.runFor(seconds(1.1));  // a preview lasts a second
    EXPECT_FALSE(sim->isRinging());
  }
  tap(kLeft);
  EXPECT_EQ(handset.getRingStyle(), 3);
  EXPECT_TRUE(showsTopScreen());
}

TEST_F(Kite2Screens, PcModeSteersTheSkypeWindow) {
  startAttached();
  tap(kSkype);
  ASSERT_TRUE(screens::isExactly<screens::PcModeScreen>(top()));
  EXPECT_EQ(modelCommands, Texts{"FOCUS"});
  skype->clear();
  for (uint32_t key : {kUp, kDown, kYes, kNo}) tap(key);
  EXPECT_EQ(skype->texts(), (Texts{"BTN_RELEASED UP", "BTN_RELEASED DOWN", "BTN_RELEASED YES", "HIDE"}));
  scripting::clearScriptRuns();
  tap(kSkype);  // brings the Skype window forward
  ASSERT_FALSE(scripting::scriptRuns().empty());
  EXPECT_EQ(scripting::scriptRuns().back().source, "activate application \"Skype\"");
  EXPECT_TRUE(screens::isExactly<screens::PcModeScreen>(top()));
  EXPECT_TRUE(showsTopScreen());
  tap(kRight);
  EXPECT_TRUE(screens::isExactly<screens::IdleScreen>(top()));
}

// The Skype client stops (as under SIGSTOP) just after it told of an incoming call: nothing on the
// main loop waits for it. The call text, which makes the control center ask Skype about the
// call, the mute key, which asks whether Skype is muted, and the menu key are all handled at
// once, the handset shows the menu, and the control center goes (the quit's end) without waiting
// either. Each of those questions used to hold the main loop for the bus's ten-second time-out.
// Once the bus has given up on the questions about the call, the text goes on to the screens.
TEST_F(Kite2Screens, AStoppedSkypeClientHoldsUpNeitherTheHandsetNorTheQuit) {
  model->setCommandSender(screens::SkypeController::CommandSender());  // the screens ask Skype too
  startAttached();
  ASSERT_TRUE(loop.runUntil([this] { return model->isSkypeAttached(); }, seconds(5)));
  skype->clear();
  skype->stop();
  const auto stoppedAt = foundation::Clock::now();
  skype->notify("CALL 7 STATUS RINGING");
  tap(kMuteKey);
  tap(kLeft);
  EXPECT_TRUE(screens::isExactly<screens::MenuScreen>(top()));
  EXPECT_TRUE(showsTopScreen());
  EXPECT_LT(foundation::Clock::now() - stoppedAt, seconds(0.5));
  auto asked = [this](const std::string& question) {
    const Texts texts = skype->texts();
    return std::find(texts.begin(), texts.end(), question) != texts.end();
  };
  EXPECT_TRUE(asked("GET CALL 7 TYPE"));
  EXPECT_TRUE(asked("GET MUTE"));
  EXPECT_FALSE(asked("GET CALL 7 TIMESTAMP"));
  loop.runFor(ScriptedSkype::kBusTimeout);
  EXPECT_TRUE(asked("GET CALL 7 TIMESTAMP"));
  EXPECT_TRUE(screens::isExactly<screens::MenuScreen>(top()));

  const auto quitAt = foundation::Clock::now();
  controller.reset();
  EXPECT_LT(foundation::Clock::now() - quitAt, seconds(0.1));
}
