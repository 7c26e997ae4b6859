#include "controlcenter/core/KROPhoneCatKite2.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

void KROPhoneCatKite2::initialize() {
  static std::once_flag once;
  std::call_once(once, [] { completeCustomizedInfo(kModelKey, 0.5, {{"RingStyle", 1}}); });
}

KROPhoneCatKite2::KROPhoneCatKite2() { initialize(); }

KROPhoneCatKite2::~KROPhoneCatKite2() {
  if (m_screenManager) {
    m_screenManager->lightoff();
    m_screenManager->ringoff();
  }
  m_screenManager.reset();
}

void KROPhoneCatKite2::prepareToWork() {
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, "Kite2KeyToneVolumeChanged", [this](const foundation::Notification&) { loadKeyToneVolume(); });
  m_LEDFlashPattern = 1;
  ringOff();
  KROPhone::prepareToWork();
  loadRingStyleSetting();
}

void KROPhoneCatKite2::prepareToDetach() {
  m_StopControlLED = true;
  KROPhone::prepareToDetach();
}

void KROPhoneCatKite2::handleKeyInput(int32_t key, int32_t) {
  if (key == kKeyHide) {
    if (KROControlCenter* controller = KROControlCenter::defaultControlCenter())
      if (KROSkypeController* skype = controller->skypeController()) skype->hideSkype();
    return;
  }
  if (key < kKeySkype || key > kKeyF3) return;
  // The handset may go (detach) while a screen reacts; keep it until the key is handled.
  const std::shared_ptr<KROPhone> self = listedSelf();
  if (const auto manager = m_screenManager) {
    using screens::ScreenManager;
    switch (key) {
      case kKeySkype: manager->onSkype(); break;
      case kKeyUp: manager->onUp(); break;
      case kKeyDown: manager->onDown(); break;
      case kKeyNo: manager->onNo(); break;
      case kKeyYes: manager->onYes(); break;
      case kKeyMute: manager->onMute(); break;
      case kKeyVolumeUp: manager->onVolUp(); break;
      case kKeyVolumeDown: manager->onVolDown(); break;
      case kKeyStar: manager->onAsterisk(); break;
      case kKeySharp: manager->onSharp(); break;
      case kKeyOut: manager->onOut(); break;
      case kKeyList: manager->onList(); break;
      case kKeyF1: manager->onLeftMenu(); break;
      case kKeyF2: manager->onRecord(); break;
      case kKeyF3: manager->onRightMenu(); break;
      default: manager->onDigit(std::string(1, char('0' + (key - kKeyDigit0)))); break;
    }
  }
  if (self)
    if (KROControlCenter* controller = KROControlCenter::defaultControlCenter())
      controller->phoneMonitor()->setCurrentPhone(self);
}

void KROPhoneCatKite2::setRingStyle(int32_t style) {
  m_RingStyle = style;
  foundation::NotificationCenter::defaultCenter().post("Kite2RingStyleChanged");
}

void KROPhoneCatKite2::loadRingStyleSetting() {
  const auto style = storedRingStyle();
  if (!style) return;
  m_RingStyle = *style;
  setRingStyle(m_RingStyle);
}

}  // namespace kro
