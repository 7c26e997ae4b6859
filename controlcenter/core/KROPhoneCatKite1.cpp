#include "controlcenter/core/KROPhoneCatKite1.h"

#include <any>
#include <mutex>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/workspace/Workspace.h"

namespace kro {

namespace {

// Keyboard virtual key codes of the digits 1 to 9 and 0, and of the arrows.
constexpr int32_t kDigitKeyCodes[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
constexpr int32_t kKeyCodeUp = 126, kKeyCodeDown = 125;

KROSkypeController* skypeController() {
  KROControlCenter* controller = KROControlCenter::defaultControlCenter();
  return controller ? controller->skypeController() : nullptr;
}

void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

}  // namespace

void KROPhoneCatKite1::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    completeCustomizedInfo(kModelKey, 0.5,
                           {{"RingStyle", 1},
                            {"CustomKey1FunctionIndex", 0},
                            {"CustomKey2FunctionIndex", 1},
                            {"CustomKey3FunctionIndex", 2}});
  });
}

KROPhoneCatKite1::KROPhoneCatKite1() { initialize(); }

KROPhoneCatKite1::~KROPhoneCatKite1() { stopFamilyWork(); }

void KROPhoneCatKite1::stopFamilyWork() {
  stopThread();
  if (m_ringPreviewTimer) m_ringPreviewTimer->invalidate();
}

void KROPhoneCatKite1::prepareToWork() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.addObserver(this, "Kite1FunctionKeyChanged", [this](const foundation::Notification&) { loadFunctionKeySetting(); });
  center.addObserver(this, "Kite1KeyToneVolumeChanged", [this](const foundation::Notification&) { loadKeyToneVolume(); });
  m_LEDFlashPattern = kLEDIdle;
  ringOff();
  KROPhone::prepareToWork();
  loadRingStyleSetting();
  loadFunctionKeySetting();
  startThread([this] { LEDControlProc(); }, "LED pattern");
}

void KROPhoneCatKite1::prepareToDetach() {
  m_StopControlLED = true;
  stopThread();
  KROPhone::prepareToDetach();
}

void KROPhoneCatKite1::playKeyTone(char character) {
  if (m_KeyToneVolume > 0.0f) playDTMF(character);
}

void KROPhoneCatKite1::previewRing(double seconds) {
  ringOn();
  if (m_ringPreviewTimer) m_ringPreviewTimer->invalidate();
  m_ringPreviewTimer = foundation::Timer::scheduled(foundation::seconds(seconds), false,
                                                    [this](foundation::Timer&) { ringOff(); });
}

void KROPhoneCatKite1::handleKeyInput(int32_t key, int32_t) {
  if (key < kKeySkype || key > kKeyHide) return;
  // A key's action may run the run loop (a ring style is programmed with pauses), during which
  // the handset may be unplugged: it stays until the key is handled.
  const std::shared_ptr<KROPhone> self = listedSelf();
  const char tone = key >= kKeyDigit1 && key <= kKeyDigit9 ? char('1' + (key - kKeyDigit1)) : key == kKeyStar ? '*' : '#';
  playKeyTone(tone);

  KROSkypeController* skype = skypeController();
  auto sendKeyAndActivate = [skype](int32_t keyCode) {
    skype->sendVKey(keyCode);
    skype->activateSkype();
  };
  switch (key) {
    case kKeySkype:
      if (skype) skype->activateSkype();
      break;
    case kKeyUp:
    case kKeyDown:
      if (workspace::Workspace::shared().isActive()) post(key == kKeyUp ? "UserListCursorUp" : "UserListCursorDown");
      else if (skype) sendKeyAndActivate(key == kKeyUp ? kKeyCodeUp : kKeyCodeDown);
      break;
    case kKeyNo:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyNo);
      break;
    case kKeyYes:
      if (!skype) break;
      if (skype->isAnyCallInProgress()) skype->holdInprogressCall();
      else if (skype->isAnyIncomingCallRinging()) skype->offHookLastestIncomingCall();
      else if (skype->isAnyCallHolding()) skype->unholdLatestCall();
      else if (skype->isFrontMost()) skype->sendVKey(KROSkypeController::kVKeyYes);
      else post("DialOut");
      break;
    case kKeyMute:
      if (skype) skype->toggleMute();
      break;
    case kKeyVolumeUp: processVolumeUp(); break;
    case kKeyVolumeDown: processVolumeDown(); break;
    case kKeyStar:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyStar);
      break;
    case kKeySharp:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyHash);
      break;
    case kKeyOut:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyPlus);
      break;
    case kKeyList: post("Kite1UserListClicked"); break;
    case kKeyF1: handleFunctionKey(m_CustomKey1FuncIndex); break;
    case kKeyF2: handleFunctionKey(m_CustomKey2FuncIndex); break;
    case kKeyF3: handleFunctionKey(m_CustomKey3FuncIndex); break;
    case kKeyHide:
      if (skype) skype->hideSkype();
      return;  // the current handset stays as it is
    default:  // the digits 0 to 9
      if (skype) sendKeyAndActivate(kDigitKeyCodes[key - kKeyDigit0]);
      break;
  }
  if (self)
    if (KROControlCenter* controller = KROControlCenter::defaultControlCenter())
      controller->phoneMonitor()->setCurrentPhone(self);
}

bool KROPhoneCatKite1::handleFunctionKey(int32_t index) {
  KROSkypeController* skype = skypeController();
  switch (index) {
    case kRedial: return skype && skype->redial();
    case kHoldOrResume:
      if (!skype) return false;
      if (skype->isAnyCallInProgress()) return skype->holdInprogressCall();
      if (skype->isAnyCallHolding()) return skype->unholdLatestCall();
      return false;
    case kNextRingStyle:
      setRingStyle((m_RingStyle + 1) % kRingStyles);
      ringPreview();
      return true;
    case kNextOnlineStatus: return skype && skype->switchStatus();
    case kOpenChat: post("OpenChatWindow"); return true;
    default: return false;
  }
}

void KROPhoneCatKite1::handleSkypeIncomingMessage(const foundation::Notification& notification) {
  const auto* text = std::any_cast<std::string>(&notification.object);
  if (!text || (text->rfind("CALL ", 0) != 0 && *text != "PONG")) return;
  KROSkypeController* skype = skypeController();
  if (!skype) return;
  if (skype->isAnyCallInProgress()) {
    if (m_IsRingOn) ringOff();
    m_LEDFlashPattern = kLEDInCall;
  } else if (skype->isAnyIncomingCallRinging()) {
    m_LEDFlashPattern = kLEDIncomingCall;
    if (!m_IsRingOn) ringOn();
  } else {
    m_LEDFlashPattern = kLEDIdle;
    if (m_IsRingOn) ringOff();
  }
}

void KROPhoneCatKite1::LEDControlProc() {
  using foundation::seconds;
  // One step: the LED switched, then a pause; false once the thread is to end.
  auto step = [this](bool on, double pause) {
    on ? turnOnLED() : turnOffLED();
    return threadSleep(seconds(pause));
  };
  bool running = true;
  while (running && !m_StopControlLED) {
    switch (m_LEDFlashPattern.load()) {
      case kLEDOff: running = step(false, 1.0); break;
      case kLEDIdle: running = step(true, 0.25) && step(false, 0.25) && step(true, 0.25) && step(false, 1.5); break;
      case kLEDInCall: running = step(true, 1.0); break;
      case kLEDIncomingCall: running = step(true, 0.25) && step(false, 0.25); break;
      default: running = threadSleep(seconds(1.0)); break;  // an unknown pattern shows nothing
    }
  }
  m_LEDControlProcStopped = true;
}

void KROPhoneCatKite1::setRingStyle(int32_t style) {
  m_RingStyle = style;
  post("Kite1RingStyleChanged");
}

void KROPhoneCatKite1::loadRingStyleSetting() {
  const auto style = storedRingStyle();
  if (!style) return;
  m_RingStyle = *style;
  setRingStyle(m_RingStyle);
}

void KROPhoneCatKite1::loadFunctionKeySetting() {
  const auto entry = getConfigurationOfPhone(kModelKey);
  if (!entry) return;
  const foundation::Value info = foundation::Value(*entry)["CustomizedInfo"];
  int32_t* fields[] = {&m_CustomKey1FuncIndex, &m_CustomKey2FuncIndex, &m_CustomKey3FuncIndex};
  for (int i = 0; i < 3; ++i) {
    const foundation::Value& index = info["CustomKey" + std::to_string(i + 1) + "FunctionIndex"];
    if (index.isNumber()) *fields[i] = int32_t(index.integerValue());
  }
}

int32_t KROPhoneCatKite1::functionIndexOfKey(int number) const {
  switch (number) {
    case 1: return m_CustomKey1FuncIndex;
    case 2: return m_CustomKey2FuncIndex;
    case 3: return m_CustomKey3FuncIndex;
    default: return -1;
  }
}

}  // namespace kro
