// The one-second display timer, the ring preview timer, the LED blink thread, the buzzer and the
// ring styles.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/skype/CallCollection.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeVMList.h"

#include <ctime>

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

namespace {

// The handset's general commands of this file.
constexpr uint8_t kRing = 0x9A, kPreviewRing = 0x9C, kBuzzerOff = 0x9F, kBlinkOn = 0x96, kBlinkOff = 0x95,
                  kLedSwitch = 0x00;

}  // namespace

// --- handset commands ---

void SkypeController::_sendHIDCommand(uint8_t command) { _sendHIDCommand(command, m_devAction & kLedOn); }

// The command goes out with two zero arguments. When there is no command object it is dropped,
// although callers such as _turnOnBuzzer() have already changed their bit in m_devAction.
void SkypeController::_sendHIDCommand(uint8_t command, bool) {
  if (auto hid = _getHidCommand()) hid->sendGeneralCommand(command, 0, 0);
}

// The bit in m_devAction records the request, not the handset's state. The preview and countdown
// code tests it before silencing, so it must change together with each command.
void SkypeController::_turnOnBuzzer(bool on) {
  if (on) m_devAction |= kBuzzerOn;
  else m_devAction &= ~kBuzzerOn;
  _sendHIDCommand(on ? kRing : kBuzzerOff);
}

// Shares the on bit and the off command with _turnOnBuzzer(); only the starting sound differs.
// Either method can therefore end what the other began.
void SkypeController::_turnOnPreviewBuzzer(bool on) {
  if (on) m_devAction |= kBuzzerOn;
  else m_devAction &= ~kBuzzerOn;
  _sendHIDCommand(on ? kPreviewRing : kBuzzerOff);
}

void SkypeController::_turnOnLED(bool on) {
  if (on) m_devAction |= kLedOn;
  else m_devAction &= ~kLedOn;
  _sendHIDCommand(kLedSwitch, on);
}

int SkypeController::_numberOfInprogressCall() {
  const auto calls = callList(false);
  if (!calls) return 0;
  int inProgress = 0;
  for (const auto& call : calls->allCalls()) inProgress += call->status() == kCallInProgress;
  return inProgress;
}

// --- the ring preview timer ---

void SkypeController::_startPreviewRingerTimer() {
  m_devAction &= ~kRingPreview;
  // The old timer is invalidated before it is replaced, so two previews cannot both fire. The new
  // one repeats, but _previewRingerTimerProcedure() stops it at its first tick.
  if (m_previewRingerTimer) m_previewRingerTimer->invalidate();
  m_previewRingerTimer = foundation::Timer::scheduled(std::chrono::seconds(1), true,
                                                      [weak = weak_from_this()](foundation::Timer&) {
                                                        // The weak pointer keeps the timer from holding the
                                                        // controller alive; a tick after its destruction
                                                        // does nothing.
                                                        if (auto self = weak.lock()) self->_previewRingerTimerProcedure();
                                                      });
}

void SkypeController::_stopPreviewRingerTimer() {
  // A ring-style preview still counting down ends here too: the buzzer is free for a call's ring,
  // which would otherwise find it on (and not ring) and be silenced by the countdown.
  if (m_StopBuzzerCount != 0) {
    m_StopBuzzerCount = 0;
    if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
  }
  // The countdown above is driven by the display timer, so it has to be ended even when no preview
  // timer exists.
  if (!m_previewRingerTimer) return;
  m_devAction &= ~kRingPreview;
  m_previewRingerTimer->invalidate();
  m_previewRingerTimer.reset();
}

void SkypeController::_previewRingerTimerProcedure() {
  // Silencing first clears the on bit, so _stopPreviewRingerTimer() does not send the off command
  // a second time.
  if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
  _stopPreviewRingerTimer();
}

// --- the display timer ---

void SkypeController::stopDisplayTimer() {
  if (m_UpdateLcmTime_Timer) m_UpdateLcmTime_Timer->invalidate();
  m_UpdateLcmTime_Timer.reset();
}

bool SkypeController::displayTimerRunning() const { return m_UpdateLcmTime_Timer && m_UpdateLcmTime_Timer->isValid(); }

// The state is copied once, so a screen change made during the tick does not alter which case
// runs. The cases that time out share m_UICounter. They break rather than return, because the
// buzzer countdown after the switch must run in every state.
void SkypeController::_UpdateLCMTimeTimer() {
  const auto manager = skypeManager();
  const uint32_t state = m_nUIStatus;
  // Tested before the default case raises the counter: starting from 0, the third tick is the
  // first to get here with 2.
  if (state == LCM_SkypeOut_Number_Page && m_UICounter >= 2) HIDCommand::setHidThreadSleep(100);
  const auto backToMain = [this] {
    setLCMUIStatus(LCM_MAIN);
    processShowLCMMainScreen();
    m_UICounter = 0;
  };
  switch (state) {
    case LCM_MAIN: {
      const std::time_t now = std::chrono::system_clock::to_time_t(foundation::Clock::wallNow());
      std::tm local{};
      localtime_r(&now, &local);
      // The clock is redrawn only when the minute differs from the one last drawn, so most ticks
      // send no time to the handset.
      if (local.tm_min != m_lastDrawnMinute) {
        screen().drawTime(hidInfos());
        m_lastDrawnMinute = local.tm_min;
      }
      // Counting from 0, the 31st tick passes the test, sends the command and starts the count
      // again.
      if (++m_UICounter > 30) {
        m_UICounter = 0;
        _sendHIDCommand(kBlinkOn);
      }
      break;
    }
    case LCM_MENU_VM_Item_Play: {
      // The count stands still while a voicemail plays.
      const auto voicemails = manager ? manager->getSkypeVMList() : nullptr;
      // The order of the tests matters: the counter rises only when a list exists and nothing
      // plays. The fifth such tick leaves the page.
      if (voicemails && voicemails->getPlayingVMCount() == 0 && ++m_UICounter > 4) {
        restoreToPreUIScreen();
        m_UICounter = 0;
      }
      break;
    }
    case LCM_CALL_INPROGRESS: {
      screen().drawAddLineTextby(hidInfos(), callTimeText(m_InprogressCallDuration), 2, 3, 9, kAlignLeft, 0, false);
      if (m_CurrentCallType == kCallOutgoingPSTN) {
        if (const auto link = _getSkypeManager()) link->sendAsyncCommand("GET PROFILE PSTN_BALANCE");
      }
      break;
    }
    case LCM_CALL_LASTCALL:
    case LCM_CALL_FAILED:
      // From 0 the ticks give 1, 2, 3, 4, so the fourth one returns to the main screen.
      if (++m_UICounter > 3) backToMain();
      break;
    case LCM_Volume_Page:
      if (++m_UICounter > 1) {
        restoreToPreUIScreen();
        m_UICounter = 0;
      }
      break;
    case LCM_RECORD_SAVED:
      if (++m_UICounter > 1) backToMain();
      break;
    // These states have no timeout and leave m_UICounter as it is; only an event elsewhere ends
    // them.
    case LCM_CALL_ROUTING:
    case LCM_CALL_INCOMING:
    case LCM_CALL_OUTGOING_RINGING:
    case LCM_CALL_HOLD:
    case LCM_MISSEDCALL:
    case LCM_PCMODE:
    case LCM_RECORD_START:
    case LCM_RECORD_PAUSE:
    case LCM_OPERATION_INPROGRESS_RECORDING:
    case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
    case LCM_WAIT_RECORDER:
      break;
    default:
      if (++m_UICounter > 30) {
        backToMain();
        m_SkypeOutNumber.reset();
        _sendHIDCommand(kBlinkOn);
      }
      break;
  }
  // The ring preview sounds until its countdown ends.
  if (m_StopBuzzerCount != 0 && --m_StopBuzzerCount == 0 && (m_devAction & kBuzzerOn)) _turnOnBuzzer(false);
}

// --- the LED blink thread ---

void SkypeController::setLEDFlash(bool flash) {
  // Changing the flag under the lock means processLED() cannot miss it between testing the flag
  // and starting to wait.
  std::lock_guard lock(m_statusLock);
  m_LEDFlash = flash;
  m_statusChanged.notifyAll();
}

void SkypeController::processLED() {
  std::unique_lock lock(m_statusLock);
  // The flash flag's change ends a wait at once: whoever changes it notifies.
  const auto changed = [&] { return !m_isContinueLEDThread || !m_LEDFlash; };
  // The lock is released while the command is sent, so setLEDFlash() need not wait for the
  // handset. The flags may change meanwhile and must be tested again afterwards.
  const auto send = [&](uint8_t command) {
    lock.unlock();
    _sendHIDCommand(command);
    lock.lock();
  };
  while (m_isContinueLEDThread) {
    if (!m_LEDFlash) {
      m_statusChanged.wait(lock, [&] { return !m_isContinueLEDThread || m_LEDFlash; });
      continue;
    }
    m_isLEDThreadDone = false;
    // On for a second, off for a second, ten times; then a second's rest. The light is always
    // left off.
    for (int step = 0; step < 10; ++step) {
      send(kBlinkOn);
      m_statusChanged.waitFor(lock, std::chrono::seconds(1), changed);
      // Sent before the flags are tested, so that leaving the loop early cannot leave the light
      // on.
      send(kBlinkOff);
      if (changed()) break;
      m_statusChanged.waitFor(lock, std::chrono::seconds(1), changed);
      if (changed()) break;
    }
    if (!changed()) m_statusChanged.waitFor(lock, std::chrono::seconds(1), changed);
    // While flashing goes on, the lock is not released between here and the next burst, which sets
    // the flag back to false. A waiter thus sees true only once the flashing or the thread ends.
    m_isLEDThreadDone = true;
    m_statusChanged.notifyAll();
  }
  m_isLEDThreadDone = true;
  m_statusChanged.notifyAll();
}

// Clear the flash flag or stop the thread before calling this, or the wait lasts as long as the
// flashing. The LED thread itself must not call it.
void SkypeController::waitForLEDThreadIdle() {
  std::unique_lock lock(m_statusLock);
  m_statusChanged.wait(lock, [&] { return m_isLEDThreadDone; });
}

}  // namespace kite2
