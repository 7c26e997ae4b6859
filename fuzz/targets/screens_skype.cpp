// Skype's texts as the screen handset's data model takes them in: the load after an attach (every
// answer to its queries), then notifications, with a screen manager registered so that the
// calls, voicemails and contacts the texts describe are shown and drawn. The screen manager and
// its device are made on the first input and kept; each input attaches Skype and ends by
// detaching it, which empties the data model.
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDevice.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The screen handset as the screen manager sees it: the pictures it is given are drawn and then
// dropped (the rig serves every input of a run: a device that kept them all, as the tests' fake
// does, would grow without end and slow the run down), the settings kept as the handset keeps them.
class ScreenHandset : public screens::ScreenDevice {
 public:
  void setScreen(const graphics::Image&) override {}
  void lighton() override {}
  void lightoff() override {}
  void setRingStyle(int32_t style) override { m_ringStyle = style; }
  int32_t getRingStyle() override { return m_ringStyle; }
  void ringPreview() override {}
  void ringon() override {}
  void ringoff() override {}
  float getKeyToneVolume() override { return m_keyToneVolume; }
  void setKeyToneVolume(float volume) override { m_keyToneVolume = volume; }
  void playKeyTone() override {}
  float getVolume() override { return m_volume; }
  void setVolume(float volume) override { m_volume = volume; }

 private:
  int32_t m_ringStyle = 3;
  float m_keyToneVolume = 0.5f;
  float m_volume = 0.5f;
};

struct ScreensRig {
  kavro::fuzz::FuzzSkype skype;
  kro::KRORecorderController recorder;
  std::shared_ptr<screens::ScreenManager> manager;

  ScreensRig() {
    foundation::Clock::useVirtual();
    foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value("en")}),
                                               foundation::Preferences::kGlobalDomain);
    screens::resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
    auto* model = screens::SkypeController::getInstance();
    model->setCommandSender([this](const std::string& command) -> screens::Text { return skype.answer(command); });
    recorder.setCommandChannel([](const std::string&) {});
    screens::RecorderController::setRemote(&recorder);
    manager = screens::ScreenManager::initWithDefaults();
    manager->setDevice(std::make_shared<ScreenHandset>());
    model->setScreenManager(manager);
  }
  ~ScreensRig() {
    screens::SkypeController::getInstance()->removeScreenManager(manager.get());
    manager->shutdown();
    manager.reset();
    screens::RecorderController::setRemote(nullptr);
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(screens_skype) {
  auto& rig = kavro::fuzz::keptRig<ScreensRig>();
  auto* model = screens::SkypeController::getInstance();
  auto& loop = foundation::RunLoop::main();
  model->skypeAttached();
  rig.skype.play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); },
                 [model](const std::string& text) { model->skypeNotificationReceived(text); });
  loop.runFor(foundation::seconds(2));
  model->skypeDettached();
  return 0;
}
