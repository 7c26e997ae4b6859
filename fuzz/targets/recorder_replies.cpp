// The recorder's replies and announcements ("KRORecorderResponse") as the control center takes them
// in: its recorder controller mirrors the recorder's state, answers "PING", tells the call
// partners when a recording starts, and hands each text on to the handsets and to the screens,
// which a registered screen manager shows and draws. Lines starting with "<" are Skype's answers
// (fuzz/support/FuzzSkype.h); every other line is one reply of the recorder. The control center
// and its screen manager are started on the first input and kept: what an input leaves (a
// recording going, the screens shown) is where the next one starts.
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

namespace {

struct RecorderRepliesRig {
  std::shared_ptr<kavro::fuzz::FuzzSkype> skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  std::shared_ptr<sim::SimAudioHost> host;
  std::shared_ptr<kro::KROControlCenter> controller;
  std::shared_ptr<screens::ScreenManager> manager;

  RecorderRepliesRig() {
    foundation::Clock::useVirtual();
    skypeapi::SkypeAPI::setTransport(skype);
    screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
    kro::KROPreferenceController::setRecordingOptions({{kro::KROPreferenceController::kRecordingNotice, true}});
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    controller = kro::KROControlCenter::create();
    controller->recorderController()->setCommandChannel([](const std::string&) {});
    foundation::RunLoop::main().runFor(foundation::seconds(0.6));  // attached, the screens' data model loaded
    manager = screens::ScreenManager::initWithDefaults();
    manager->setDevice(std::make_shared<screens::test::FakeScreenDevice>());
    screens::SkypeController::getInstance()->setScreenManager(manager);
  }
  ~RecorderRepliesRig() {
    screens::SkypeController::getInstance()->removeScreenManager(manager.get());
    manager->shutdown();
    manager.reset();
    controller.reset();
    host.reset();
    skypeapi::SkypeAPI::setTransport(nullptr);
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(recorder_replies) {
  auto& rig = kavro::fuzz::keptRig<RecorderRepliesRig>();
  auto& loop = foundation::RunLoop::main();
  auto* recorder = rig.controller->recorderController();
  rig.skype->play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); },
                  [recorder](const std::string& text) { recorder->handleRecorderResponseMessage(text); });
  loop.runFor(foundation::seconds(2));
  return 0;
}
