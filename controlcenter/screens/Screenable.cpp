#include "controlcenter/screens/Screenable.h"

#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeOutScreen.h"
#include "controlcenter/screens/VolumeScreen.h"

namespace screens {

// The default key handling.
void Screenable::onLeftmenu(const Text&, ScreenManager&) {}
void Screenable::onRecord(const Text&, ScreenManager& controller) { recordAction(controller); }
void Screenable::onRightmenu(const Text&, ScreenManager& controller) { backAction(controller); }
void Screenable::onYes(const Text&, ScreenManager&) {}
void Screenable::onNo(const Text&, ScreenManager& controller) { clearAction(controller); }
void Screenable::onUp(const Text&, ScreenManager&) {}
void Screenable::onDown(const Text&, ScreenManager&) {}
void Screenable::onSkype(const Text&, ScreenManager&) {}
void Screenable::onOut(const Text& key, ScreenManager& controller) { dialAction(key, controller); }
void Screenable::onList(const Text&, ScreenManager& controller) { contactListAction(controller); }
void Screenable::onDigit(const Text& key, ScreenManager& controller) { dialAction(key, controller); }
void Screenable::onAsterisk(const Text& key, ScreenManager& controller) { dialAction(key, controller); }
void Screenable::onSharp(const Text& key, ScreenManager& controller) { dialAction(key, controller); }
void Screenable::onVolumeUp(const Text&, ScreenManager& controller) { volumeAction(controller); }
void Screenable::onVolumeDown(const Text&, ScreenManager& controller) { volumeAction(controller); }
void Screenable::onMute(const Text&, ScreenManager& controller) { muteAction(controller); }

void Screenable::backAction(ScreenManager& controller) { controller.removeMe(this); }

// The clearing keeps live-state screens and the root, so this screen goes too unless it is one.
void Screenable::clearAction(ScreenManager& controller) { controller.clearStaticScreen(); }

void Screenable::dialAction(const Text& key, ScreenManager& controller) {
  controller.pushScreen(std::make_shared<SkypeOutScreen>(key));
}

void Screenable::contactListAction(ScreenManager& controller) {
  controller.clearStaticScreen();
  controller.pushScreen(std::make_shared<ContactListScreen>(ContactListScreen::kAllContacts));
}

void Screenable::recordAction(ScreenManager& controller) {
  RecorderController* recorder = RecorderController::getInstance();
  if (recorder->isRecorderExists())
    controller.pushScreen(std::make_shared<BeginRecordingScreen>());
  else
    recorder->activateRecorder();
}

void Screenable::volumeAction(ScreenManager& controller) {
  controller.pushScreen(std::make_shared<VolumeScreen>(controller));
}

void Screenable::muteAction(ScreenManager& controller) { controller.setMute(); }

}  // namespace screens
