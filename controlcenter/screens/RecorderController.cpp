#include "controlcenter/screens/RecorderController.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "controlcenter/screens/ActivateRecorderScreen.h"
#include "controlcenter/screens/BeginRecordingScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/PauseRecordingScreen.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "platform/foundation/ProcessReset.h"

namespace screens {

namespace {

const std::string kPing = "PING";
const std::string kActivated = "RECORDER ACTIVATED";
const std::string kIdleReply = "STATUS IDLE";
const std::string kRecordingReply = "STATUS RECORDING";
const std::string kPausedReply = "STATUS RECORDING_PAUSE";

// The recorder screen that stood for a status before the change.
bool showsStatus(const Screenable& screen, int32_t status) {
  switch (status) {
    case RecorderController::kRecording: return isExactly<RecordingScreen>(screen);
    case RecorderController::kPaused: return isExactly<PauseRecordingScreen>(screen);
    default: return false;
  }
}

}  // namespace

RecorderController* RecorderController::getInstance() {
  // Process-wide; a test program's reset destroys it, and the next call makes a new one.
  static std::atomic<RecorderController*> instance{nullptr};
  static std::mutex creating;
  if (auto* existing = instance.load(std::memory_order_acquire)) return existing;
  std::lock_guard<std::mutex> guard(creating);
  if (!instance.load()) {
    static const bool hooked = (foundation::addResetHook([] { delete instance.exchange(nullptr); }), true);
    (void)hooked;
    instance.store(new RecorderController(), std::memory_order_release);
  }
  return instance.load();
}

void RecorderController::setScreenManager(std::shared_ptr<ScreenManager> manager) {
  if (manager) m_screenManagers.push_back(std::move(manager));
}

void RecorderController::removeScreenManager(const ScreenManager* manager) {
  std::erase_if(m_screenManagers, [&](const auto& m) { return m.get() == manager; });
}

void RecorderController::handleRecorderResponseMessage(const std::string& text) {
  const int32_t previous = m_recorderStatus;
  if (text == kActivated || text == kIdleReply) {
    m_recorderStatus = kIdle;
  } else if (text == kRecordingReply) {
    m_recorderStatus = kRecording;
  } else if (text == kPausedReply) {
    m_recorderStatus = kPaused;
  } else if (text == kPing) {
    if (m_recorderExistChecker) m_recorderExistChecker->invalidate();
    m_recorderExists = true;
    m_recorderExistChecker = foundation::Timer::make(foundation::seconds(kPresenceSeconds), false,
                                                     [this](foundation::Timer&) { checkRecorder(); });
    foundation::RunLoop::main().addTimer(m_recorderExistChecker);
    return;
  } else {
    return;
  }
  // A manager's screens may unregister managers while they change: walk a copy.
  const auto managers = m_screenManagers;
  for (const auto& manager : managers) editStack(*manager, text, previous);
}

void RecorderController::editStack(ScreenManager& manager, const std::string& text, int32_t previousStatus) {
  if (text != kIdleReply) manager.clearStaticScreen();

  auto removable = [&](const Screenable& screen) {
    if (text == kActivated) return isExactly<ActivateRecorderScreen>(screen);
    if (text == kRecordingReply && previousStatus == kIdle) return isExactly<BeginRecordingScreen>(screen);
    return showsStatus(screen, previousStatus);
  };

  bool callShown = false;
  const ScreenManager::Stack& stack = manager.screenStack();
  // Top down to just above the root, looking at the stack afresh after every removal.
  for (size_t i = stack.size(); i > 1;) {
    --i;
    if (i >= stack.size()) {
      i = stack.size();
      continue;
    }
    const std::shared_ptr<Screenable> screen = stack[i];
    if (isExactly<CallRoutingScreen>(*screen) || isExactly<CallRingingScreen>(*screen)) {
      callShown = true;
    } else if (isExactly<CallInProgressScreen>(*screen) || isExactly<CallOnHoldScreen>(*screen)) {
      screen->setRecorderStatus(m_recorderExists, m_recorderStatus);
      callShown = true;
    } else if (removable(*screen)) {
      manager.removeMe(screen.get());
    }
  }
  if (callShown) return;

  if (text == kActivated)
    manager.pushScreen(std::make_shared<BeginRecordingScreen>());
  else if (text == kRecordingReply)
    manager.pushScreen(std::make_shared<RecordingScreen>());
  else if (text == kPausedReply)
    manager.pushScreen(std::make_shared<PauseRecordingScreen>());
}

void RecorderController::checkRecorder() {
  m_recorderExists = false;
  m_recorderExistChecker.reset();
}

// The commands go through the control center's one client of the recorder channel.
namespace {
kro::KRORecorderController* g_remote = nullptr;

kro::KRORecorderController* remote() {
  if (g_remote) return g_remote;
  auto* controlCenter = kro::KROControlCenter::defaultControlCenter();
  return controlCenter ? controlCenter->recorderController() : nullptr;
}
}  // namespace

void RecorderController::setRemote(kro::KRORecorderController* remote) { g_remote = remote; }

void RecorderController::record() {
  if (auto* r = remote()) r->record();
}
void RecorderController::pause() {
  if (auto* r = remote()) r->pause();
}
void RecorderController::resume() {
  if (auto* r = remote()) r->resume();
}
void RecorderController::stop() {
  if (auto* r = remote()) r->stop();
}
void RecorderController::activateRecorder() {
  if (auto* r = remote()) r->activateRecorder();
}
void RecorderController::sendCommand(const std::string& text) {
  if (auto* r = remote()) r->sendCommand(text);
}

}  // namespace screens
