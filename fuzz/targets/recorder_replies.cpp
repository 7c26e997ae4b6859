// The recorder's replies and announcements ("KRORecorderResponse") as the control center takes them
// in: its recorder controller mirrors the recorder's state, answers "PING", tells the call
// partners when a recording starts, and hands each text on to the handsets and to the screens,
// which a registered screen manager shows and draws. Lines starting with "<" are Skype's answers
// (fuzz/support/FuzzSkype.h); every other line is one reply of the recorder.
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/screens/FakeScreenDevice.h"

KAVRO_FUZZ_TARGET(recorder_replies) {
  foundation::Clock::useVirtual();
  auto skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  skypeapi::SkypeAPI::setTransport(skype);
  screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
  kro::KROPreferenceController::setRecordingOptions({{kro::KROPreferenceController::kRecordingNotice, true}});
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  auto& loop = foundation::RunLoop::main();
  {
    auto controller = kro::KROControlCenter::create();
    auto* recorder = controller->recorderController();
    recorder->setCommandChannel([](const std::string&) {});
    loop.runFor(foundation::seconds(0.6));  // attached, the screens' data model loaded
    auto manager = screens::ScreenManager::initWithDefaults();
    manager->setDevice(std::make_shared<screens::test::FakeScreenDevice>());
    screens::SkypeController::getInstance()->setScreenManager(manager);
    skype->play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); },
                [recorder](const std::string& text) { recorder->handleRecorderResponseMessage(text); });
    loop.runFor(foundation::seconds(2));
    screens::SkypeController::getInstance()->removeScreenManager(manager.get());
    manager->shutdown();
  }
  host.reset();
  skypeapi::SkypeAPI::setTransport(nullptr);
  kavro::fuzz::endInput();
  return 0;
}
