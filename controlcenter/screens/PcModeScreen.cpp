#include "controlcenter/screens/PcModeScreen.h"

#include <memory>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeOutScreen.h"

namespace screens {

namespace {

// The control center's Skype connection; none while there is no control center.
kro::KROSkypeController* skypeConnection() {
  kro::KROControlCenter* center = kro::KROControlCenter::defaultControlCenter();
  return center ? center->skypeController() : nullptr;
}

void sendVKey(int32_t code) {
  if (auto* skype = skypeConnection()) skype->sendVKey(code);
}

}  // namespace

void PcModeScreen::onYes(const Text&, ScreenManager&) { sendVKey(kVKeyYes); }
void PcModeScreen::onUp(const Text&, ScreenManager&) { sendVKey(kVKeyUp); }
void PcModeScreen::onDown(const Text&, ScreenManager&) { sendVKey(kVKeyDown); }

void PcModeScreen::onNo(const Text&, ScreenManager&) {
  if (auto* skype = skypeConnection()) skype->hideSkype();
}

void PcModeScreen::onSkype(const Text&, ScreenManager&) {
  if (auto* skype = skypeConnection()) skype->activateSkype();
}

void PcModeScreen::replaceByNumberEntry(const Text& key, ScreenManager& controller) {
  controller.removeMe(this);
  controller.pushScreen(std::make_shared<SkypeOutScreen>(key));
}

void PcModeScreen::onOut(const Text& key, ScreenManager& controller) { replaceByNumberEntry(key, controller); }
void PcModeScreen::onDigit(const Text& key, ScreenManager& controller) { replaceByNumberEntry(key, controller); }
void PcModeScreen::onAsterisk(const Text& key, ScreenManager& controller) { replaceByNumberEntry(key, controller); }
void PcModeScreen::onSharp(const Text& key, ScreenManager& controller) { replaceByNumberEntry(key, controller); }

void PcModeScreen::onList(const Text&, ScreenManager& controller) {
  controller.removeMe(this);
  controller.pushScreen(std::make_shared<ContactListScreen>(ContactListScreen::kAllContacts));
}

graphics::Image PcModeScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_PCMODE", kBody, "", "IDS_KITE2_BACK");
}

}  // namespace screens
