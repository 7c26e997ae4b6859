#include "controlcenter/screens/ScreenManager.h"

#include <algorithm>

#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/PauseRecordingScreen.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/VoicemailPlayingScreen.h"
#include "controlcenter/screens/callInfo.h"
#include "platform/foundation/NotificationCenter.h"

namespace screens {

namespace {

// Screens that show something still going on: the stack's clearing keeps them.
bool isLiveState(const Screenable& screen) {
  return isExactly<CallRingingScreen>(screen) || isExactly<CallRoutingScreen>(screen) ||
         isExactly<CallInProgressScreen>(screen) || isExactly<CallOnHoldScreen>(screen) ||
         isExactly<RecordingScreen>(screen) || isExactly<PauseRecordingScreen>(screen) ||
         isExactly<VoicemailPlayingScreen>(screen);
}

}  // namespace

std::shared_ptr<ScreenManager> ScreenManager::initWithDefaults() {
  std::shared_ptr<ScreenManager> manager(new ScreenManager());
  manager->onSkypeDisconnected();
  manager->m_observing = true;
  foundation::NotificationCenter::defaultCenter().addObserver(
      manager.get(), "SkypeCurrentUserUpdated", [raw = manager.get()](const foundation::Notification&) {
        raw->updateScreen();  // the observation goes before the manager does
      });
  return manager;
}

ScreenManager::~ScreenManager() { shutdown(); }

void ScreenManager::shutdown() {
  m_shutDown = true;
  if (m_observing) foundation::NotificationCenter::defaultCenter().removeObserver(this);
  m_observing = false;
  cancelBacklightTimer();
  // Screens may call back while they go (an idle screen cancels its timer): take the stack
  // out first so that they find it empty.
  Stack screens;
  screens.swap(m_screenStack);
  screens.clear();
  m_device.reset();
}

void ScreenManager::setDevice(std::shared_ptr<ScreenDevice> device) {
  m_device = std::move(device);
  lighton(kBacklightSeconds);
  updateScreen();
}

// ------------------------------------------------------------------------------ the stack

void ScreenManager::pushScreen(std::shared_ptr<Screenable> screen) {
  if (screen && !m_shutDown) m_screenStack.push_back(std::move(screen));
  updateScreen();
}

void ScreenManager::removeMe(const Screenable* screen) {
  // The screen may be the caller itself: keep it alive until this returns.
  Stack removed;
  std::erase_if(m_screenStack, [&](const std::shared_ptr<Screenable>& s) {
    if (s.get() != screen) return false;
    removed.push_back(s);
    return true;
  });
  updateScreen();
}

template <class Match>
void ScreenManager::clearAbove(Match match) {
  Stack removed;  // released after the walk, so that no screen goes while it is looked at
  for (size_t i = m_screenStack.size(); i-- > 1;) {
    if (!match(*m_screenStack[i])) continue;
    removed.push_back(m_screenStack[i]);
    m_screenStack.erase(m_screenStack.begin() + static_cast<std::ptrdiff_t>(i));
  }
  updateScreen();
}

void ScreenManager::clearStaticScreen() {
  clearAbove([](const Screenable& screen) { return !isLiveState(screen); });
}

void ScreenManager::clearRelatedCallScreen(const std::string& callID) {
  clearAbove([&](const Screenable& screen) {
    const auto call = screen.callInfo();
    return call && call->callID() == callID;
  });
}

void ScreenManager::clearRelatedVoicemailScreen(const std::string& voicemailID) {
  clearAbove([&](const Screenable& screen) {
    return isExactly<VoicemailPlayingScreen>(screen) && screen.voicemailID() == voicemailID;
  });
}

void ScreenManager::updateScreen() {
  // A picture that no handset will show is not drawn.
  if (m_screenStack.empty() || !m_device) return;
  const std::shared_ptr<Screenable> top = m_screenStack.back();
  m_device->setScreen(top->getComposedImage());
}

void ScreenManager::replaceRoot(std::shared_ptr<Screenable> root) {
  Stack old;
  old.swap(m_screenStack);
  old.clear();
  pushScreen(std::move(root));
}

void ScreenManager::onSkypeConnected() { replaceRoot(std::make_shared<IdleScreen>(*this)); }

void ScreenManager::onSkypeDisconnected() { replaceRoot(std::make_shared<SkypeDisconnectedScreen>()); }

// ------------------------------------------------------------------------------ backlight

void ScreenManager::cancelBacklightTimer() {
  if (m_backlightTimer) m_backlightTimer->invalidate();
  m_backlightTimer.reset();
}

void ScreenManager::lighton(int32_t seconds) {
  cancelBacklightTimer();
  if (m_device) m_device->lighton();
  if (seconds < 0 || m_shutDown) return;
  m_backlightTimer = foundation::Timer::scheduled(
      foundation::seconds(seconds), false, [weak = weak_from_this()](foundation::Timer&) {
        if (auto self = weak.lock()) self->scheduledLightoff();
      });
}

void ScreenManager::scheduledLightoff() {
  if (m_device) m_device->lightoff();
  m_backlightTimer.reset();
}

void ScreenManager::lightoff() {
  cancelBacklightTimer();
  if (m_device) m_device->lightoff();
}

// ------------------------------------------------------------------------------ Skype

void ScreenManager::setMute() { SkypeController::getInstance()->toggleMute(); }

// ------------------------------------------------------------------------------ device forwards

void ScreenManager::setRingStyle(int32_t style) {
  if (m_device) m_device->setRingStyle(style);
}
int32_t ScreenManager::getRingStyle() { return m_device ? m_device->getRingStyle() : -1; }
void ScreenManager::ringPreview() {
  if (m_device) m_device->ringPreview();
}
void ScreenManager::ringon() {
  if (m_device) m_device->ringon();
}
void ScreenManager::ringoff() {
  if (m_device) m_device->ringoff();
}
float ScreenManager::getKeyToneVolume() { return m_device ? m_device->getKeyToneVolume() : -1.0f; }
void ScreenManager::setKeyToneVolume(float volume) {
  if (m_device) m_device->setKeyToneVolume(volume);
}
void ScreenManager::playKeyTone() {
  if (m_device) m_device->playKeyTone();
}
float ScreenManager::getVolume() { return m_device ? m_device->getVolume() : -1.0f; }
void ScreenManager::setVolume(float volume) {
  if (m_device) m_device->setVolume(volume);
}

// ------------------------------------------------------------------------------ keys

void ScreenManager::dispatchKey(Handler handler, const Text& key) {
  // The screen may change the stack, drop itself or even have the manager released by a
  // registry while it runs: both stay alive until the key is done.
  const std::shared_ptr<ScreenManager> self = shared_from_this();
  if (!m_screenStack.empty()) {
    const std::shared_ptr<Screenable> top = m_screenStack.back();
    ((*top).*handler)(key, *this);
  }
  playKeyTone();
  lighton(kBacklightSeconds);
}

void ScreenManager::onLeftMenu() { dispatchKey(&Screenable::onLeftmenu, std::nullopt); }
void ScreenManager::onRightMenu() { dispatchKey(&Screenable::onRightmenu, std::nullopt); }
void ScreenManager::onYes() { dispatchKey(&Screenable::onYes, std::nullopt); }
void ScreenManager::onNo() { dispatchKey(&Screenable::onNo, std::nullopt); }
void ScreenManager::onUp() { dispatchKey(&Screenable::onUp, std::nullopt); }
void ScreenManager::onDown() { dispatchKey(&Screenable::onDown, std::nullopt); }
void ScreenManager::onSkype() { dispatchKey(&Screenable::onSkype, std::nullopt); }
void ScreenManager::onOut() { dispatchKey(&Screenable::onOut, "+"); }
void ScreenManager::onList() { dispatchKey(&Screenable::onList, std::nullopt); }
void ScreenManager::onDigit(const std::string& digit) { dispatchKey(&Screenable::onDigit, digit); }
void ScreenManager::onAsterisk() { dispatchKey(&Screenable::onAsterisk, "*"); }
void ScreenManager::onSharp() { dispatchKey(&Screenable::onSharp, "#"); }
void ScreenManager::onRecord() { dispatchKey(&Screenable::onRecord, std::nullopt); }
void ScreenManager::onVolUp() { dispatchKey(&Screenable::onVolumeUp, std::nullopt); }
void ScreenManager::onVolDown() { dispatchKey(&Screenable::onVolumeDown, std::nullopt); }
void ScreenManager::onMute() { dispatchKey(&Screenable::onMute, std::nullopt); }

}  // namespace screens
