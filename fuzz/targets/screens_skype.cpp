// Skype's texts as the screen handset's data model takes them in: the load after an attach (every
// answer to its queries), then notifications, with a screen manager registered so that the
// calls, voicemails and contacts the texts describe are shown and drawn.
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "tests/controlcenter/screens/FakeScreenDevice.h"

KAVRO_FUZZ_TARGET(screens_skype) {
  foundation::Clock::useVirtual();
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value("en")}),
                                             foundation::Preferences::kGlobalDomain);
  screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
  kavro::fuzz::FuzzSkype skype;
  auto* model = screens::SkypeController::getInstance();
  model->setCommandSender([&skype](const std::string& command) -> screens::Text { return skype.answer(command); });
  kro::KRORecorderController recorder;
  recorder.setCommandChannel([](const std::string&) {});
  screens::RecorderController::setRemote(&recorder);
  auto& loop = foundation::RunLoop::main();
  {
    auto device = std::make_shared<screens::test::FakeScreenDevice>();
    auto manager = screens::ScreenManager::initWithDefaults();
    manager->setDevice(device);
    model->setScreenManager(manager);
    model->skypeAttached();
    skype.play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); },
               [model](const std::string& text) { model->skypeNotificationReceived(text); });
    loop.runFor(foundation::seconds(2));
    model->waitForCallHistory();
    model->skypeDettached();
    model->removeScreenManager(manager.get());
    manager->shutdown();
  }
  screens::RecorderController::setRemote(nullptr);
  kavro::fuzz::endInput();
  return 0;
}
