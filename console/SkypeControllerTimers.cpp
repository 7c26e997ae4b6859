// The one-second display timer, the LED blink thread and the buzzer.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/skype/CallCollection.h"
#include "console/skype/SkypeConversions.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

void SkypeController::stopDisplayTimer() {
  if (m_UpdateLcmTime_Timer) m_UpdateLcmTime_Timer->invalidate();
  m_UpdateLcmTime_Timer.reset();
}

bool SkypeController::displayTimerRunning() const { return m_UpdateLcmTime_Timer && m_UpdateLcmTime_Timer->isValid(); }

void SkypeController::_UpdateLCMTimeTimer() {}

void SkypeController::processLED() {
  std::unique_lock lock(m_statusLock);
  while (m_isContinueLEDThread) {
    if (m_LEDFlash) {
      m_isLEDThreadDone = false;
      lock.unlock();
      // No blink pattern is sent yet: the pass only marks the thread busy for the removal's wait.
      lock.lock();
      m_isLEDThreadDone = true;
      m_statusChanged.notifyAll();
      m_statusChanged.waitFor(lock, std::chrono::microseconds(100), [&] { return !m_isContinueLEDThread; });
    } else {
      m_statusChanged.waitFor(lock, std::chrono::milliseconds(100),
                              [&] { return !m_isContinueLEDThread || m_LEDFlash; });
    }
  }
  m_isLEDThreadDone = true;
  m_statusChanged.notifyAll();
}

void SkypeController::waitForLEDThreadIdle() {
  std::unique_lock lock(m_statusLock);
  m_statusChanged.wait(lock, [&] { return m_isLEDThreadDone; });
}

void SkypeController::_turnOnBuzzer(bool on) {
  if (on) m_devAction |= kBuzzerOn;
  else m_devAction &= ~kBuzzerOn;
  if (auto command = _getHidCommand()) command->sendGeneralCommand(on ? 0x9A : 0x9F, 0, 0);
}

void SkypeController::_stopPreviewRingerTimer() {
  if (!m_previewRingerTimer) return;
  m_devAction &= ~kRingPreview;
  m_previewRingerTimer->invalidate();
  m_previewRingerTimer.reset();
}

int SkypeController::_numberOfInprogressCall() {
  const auto calls = callList(false);
  if (!calls) return 0;
  int inProgress = 0;
  for (const auto& call : calls->allCalls()) inProgress += call->status() == kCallInProgress;
  return inProgress;
}

}  // namespace kite2
