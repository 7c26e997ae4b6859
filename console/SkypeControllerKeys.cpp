// The console's keys: handed from the active handset's poller to the main run loop, and the
// screen state they change.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/RecorderManager.h"
#include "console/skype/SkypeManager.h"

namespace kite2 {

using namespace controller;

// Passes on a weak reference, so that the poller never owns the controller.
void SkypeController::hidKeyNotification(const std::any& refcon, uint16_t key) {
  handOverKey(weak_from_this(), refcon, key);
}

void SkypeController::handOverKey(const std::weak_ptr<SkypeController>& controller, const std::any& refcon,
                                  uint16_t key) {
  // On the poller thread: nothing here waits, and the controller is not taken here (the last
  // reference to it must not go on the thread its removal joins).
  foundation::RunLoop::main().perform([controller, refcon, key] {
    // The pointer form of any_cast gives null, not an exception, when `refcon` holds some other
    // type; such a key is ignored.
    const auto* weakRecord = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon);
    auto record = weakRecord ? weakRecord->lock() : nullptr;  // a removed handset's keys go nowhere
    // Taken on the main loop and held until the key has been dealt with, so neither the controller
    // nor the record can go in the middle of it.
    auto self = controller.lock();
    if (self && record) self->hidKeyEntry(record, key);
  });
}

// Takes one key through the steps shared by all screens, then hands it to the handler for the
// current screen state. The key code is the high byte of the word: 0x1D00 is the up key. The low
// byte is not used.
void SkypeController::hidKeyEntry(const HandsetRecordPtr& record, uint16_t word) {
  const uint8_t key = uint8_t(word >> 8);
  // Of a run of fast-scroll events every second one acts.
  if (key == kKeyFastUp || key == kKeyFastDown) {
    uint32_t& count = key == kKeyFastUp ? m_quickUpCount : m_quickDownCount;
    // The first event makes the count 1 and is dropped; the second makes it 2, acts and sets it
    // back to 0. A dropped event makes no click and is not counted as a key.
    if (++count <= 1) return;
    count = 0;
  } else {
    // Any other key ends the run, so the first fast event after it is dropped again.
    m_quickUpCount = m_quickDownCount = 0;
  }
  // The click sounds before the key acts, whatever the screen then does with it.
  if (hasKeyTone(key)) processPlayDTMF();
  // Counts the keys since the state was last set, as setLCMUIStatus puts it back to 0. It must
  // come before the switch, where a handler may change the state.
  ++m_currentLCMkeyCount;
  m_UICounter = 0;

  switch (m_nUIStatus) {
    case LCM_MAIN:
      LCM_MAIN_Process(record, key);
      break;
    case LCM_CALL_ROUTING:
    case LCM_CALL_INCOMING:
    case LCM_CALL_OUTGOING_RINGING:
    case LCM_CALL_INPROGRESS:
    case LCM_CALL_LASTCALL:
    case LCM_CALL_HOLD:
    case LCM_CALL_FAILED:
      LCM_Operation_Call(record, key);
      break;
    case LCM_SkypeOut_Number_Page:
      LCM_SkypeOut_Number_Page_Process(record, key);
      break;
    case LCM_PCMODE:
      LCM_PCMODE_Process(record, key);
      break;
    case LCM_RECORD_MAIN:
    case LCM_RECORD_START:
    case LCM_RECORD_PAUSE:
      LCM_RECORD_Process(record, key);
      break;
    case LCM_OPERATION_INPROGRESS_RECORDING:
    case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
      LCM_OPERATION_INPROGRESS_RECORDING_process(record, key);
      break;
    case LCM_RECORD_SAVED:
      break;  // every key is taken and nothing happens until an event changes the state
    // These two values have no name in LcmUI, yet they are states in which keys act without the
    // handset's own screens.
    case 16:
    case 32:
      NormalStatus(record, key);
      break;
    default:
      // States above 34, such as LCM_WAIT_RECORDER (36), are handled like 16 and 32. What remains
      // is offered to the list screens first, and the default handler gets only what they turn
      // down.
      if (m_nUIStatus > LCM_OPERATION_INPROGRESS_RECORDING_PAUSE) NormalStatus(record, key);
      else if (!listScreenKey(record, key)) LCM_Default_Process(record, key);
      break;
  }
}

// A slot outside the array is ignored here, and reads as row 0 in getLCMPreMenuIndex.
void SkypeController::setLCMPreMenuIndex(uint32_t slot, uint32_t row) {
  if (slot < m_PreMenuIndex.size()) m_PreMenuIndex[slot] = row;
}

uint32_t SkypeController::getLCMPreMenuIndex(uint32_t slot) const {
  return slot < m_PreMenuIndex.size() ? m_PreMenuIndex[slot] : 0;
}

namespace {

// The range covers the ten digits, "*" (0xBA) and "#" (0xBB). kKeyPlusQuiet is not counted as a
// number key.
bool isNumberKey(uint8_t key) { return (key >= 0xB0 && key <= 0xBB) || key == kKeyPlus; }

// The character of a digit, "*" or "#" key; none for any other key ("+" included: it is no DTMF
// tone).
std::optional<char> dtmfCharacter(uint8_t key) {
  if (key >= 0xB0 && key <= 0xB9) return char('0' + (key - 0xB0));
  if (key == 0xBA) return '*';
  if (key == 0xBB) return '#';
  return std::nullopt;
}

}  // namespace

void SkypeController::LCM_MAIN_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto manager = record->skypeManager;
  switch (key) {
    case kKeyLeftSoft:
      openMainMenu();
      break;
    case kKeyRightSoft:
      openDialedCallsFromIdle();
      break;
    case kKeySkype:
      stopScreenSaver();
      // Without a connection the state must not change either, or later keys would go to the PC
      // mode handler.
      if (!m_bSkypeConnected) {
        showSkypeWindowByScript();  // the screen stays as it is
        break;
      }
      setLCMUIStatus(LCM_PCMODE);
      if (manager) manager->sendAsyncCommand("FOCUS");
      if (auto command = record->hidCommand) command->clearHidCmd();
      for (int line : {1, 2, 3}) clearLCMScreen(line);
      screen().drawAddLineTextby(hidInfos(), getResourceStringbyKey("PCMODE"), 4, 0, 12, kAlignCenter, 0, false);
      screen().drawFunctionButtonbyParameter(hidInfos(), kBlankBack);
      break;
    case kKeyGreen:
      skypeWindowKey(record);
      break;
    // On the idle screen the red key goes to Skype; LCM_Default_Process would only draw the main
    // screen again.
    case kKeyRed:
      if (manager) manager->sendAsyncCommand("BTN_RELEASED NO");
      break;
    case kKeyRecord:
      callUpTovaCAPAndshowAPStart();
      break;
    case kKeyUp:
    case kKeyDown:
    case kKeyFastUp:
    case kKeyFastDown:
      m_backMenuorMain = 0;
      openAllContactsList(record);
      break;
    default:
      LCM_Default_Process(record, key);
      break;
  }
}

void SkypeController::LCM_PCMODE_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto manager = record->skypeManager;
  switch (key) {
    case kKeyLeftSoft:
      break;
    case kKeyRightSoft:
    case kKeyRed:
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
    case kKeySkype:
      stopScreenSaver();
      if (manager) manager->sendAsyncCommand("FOCUS");
      break;
    case kKeyGreen:
      skypeWindowKey(record);
      break;
    case kKeyUp:
    case kKeyFastUp:
    case kKeyDown:
    case kKeyFastDown:
      if (manager) {
        manager->sendAsyncCommand("FOCUS");
        // A fast event moves one step like a plain one. As hidKeyEntry lets through every second
        // event, a run of six moves three steps.
        key == kKeyUp || key == kKeyFastUp ? manager->keyUp() : manager->keyDown();
      }
      break;
    case kKeyRecord:
      runTovaCAPAndToRecordMainScreen();
      break;
    default:
      LCM_Default_Process(record, key);
      break;
  }
}

// The meaning keys have on most screens, reached when a screen's own handler has no use for them.
// A key that matches none of the branches does nothing.
void SkypeController::LCM_Default_Process(const HandsetRecordPtr& record, uint8_t key) {
  if (key == kKeyRed) {
    setLCMUIStatus(LCM_MAIN);
    processShowLCMMainScreen();
  } else if (key == kKeyContacts) {
    contactsKeyCycle(record);
  } else if (key == kKeyVolumeUp || key == kKeyVolumeDown) {
    showVolumePage(record, key == kKeyVolumeUp);
  } else if (key == kKeyRing) {
    m_devAction |= kBuzzerOn;
  } else if (isNumberKey(key)) {
    if (m_nUIStatus != LCM_SkypeOut_Number_Page) {
      // Saved before setLCMUIStatus, which overwrites pre_nUIStatus. Coming from state 1 with 0
      // before it, 0 is kept here, pre_nUIStatus becomes 1 and the state becomes 25.
      pre_nUIStatusForCallDetail = pre_nUIStatus;
      setLCMUIStatus(LCM_SkypeOut_Number_Page);
      // Drops a number left from before, so that the key that opens the page becomes its first
      // character.
      m_SkypeOutNumber.reset();
      clearDisplay(record);
    }
    processSkypeOutNumber(record, key);
    const auto digit = dtmfCharacter(key);
    // "+" yields no digit: it is added to the number, but m_digit stays as it was and no tone is
    // sent.
    if (digit) m_digit = uint8_t(*digit);
    if (const auto& manager = record->skypeManager) {
      manager->sendAsyncCommand("FOCUS");
      // The digit also goes to a call in progress, if there is one. It is captured by value
      // because the thread may run after this method has returned.
      if (digit) startKeyThread([this, d = *digit](SkypeManager& m) { processDigitKeys(m, d); }, "kite2 digit");
    }
  }
}

void SkypeController::showVolumePage(const HandsetRecordPtr& record, bool up) {
  // The screen shown before the first volume key stays the one to go back to.
  if (m_nUIStatus != LCM_Volume_Page) setLCMUIStatus(LCM_Volume_Page);
  clearDisplay(record);
  _showPage(0);  // the audio page shows the volume the key sets
  // The volume is changed first, and the level that comes back is what the handset is told to
  // show.
  m_VolumeLevel = handleVolume(up);
  if (const auto& command = record->hidCommand) command->sendVolumeCommand(uint8_t(m_VolumeLevel));
  screen().drawAddLineText1by(hidInfos(), getResourceStringbyKey("VOLUME"), 6, 0, 12, kAlignCenter, 12.0f, false, true);
}

void SkypeController::clearDisplay(const HandsetRecordPtr& record) {
  if (const auto& command = record->hidCommand) {
    for (uint8_t page = 0; page < 8; ++page) command->sendClearCommand(page, 0, 96);
  }
}

void SkypeController::processSkypeOutNumber(const HandsetRecordPtr&, uint8_t key) {
  // A full number swallows further keys without a sign on the page; LCM_Default_Process still
  // sends their tones.
  if (m_SkypeOutNumber && m_SkypeOutNumber->size() >= ListScreens::kSkypeOutDigits) return;
  if (!m_SkypeOutNumber) m_SkypeOutNumber.emplace();
  m_SkypeOutNumber->push_back(ListScreens::skypeOutCharacter(key));
  listScreens().drawSkypeOutNumber(hidInfos(), *m_SkypeOutNumber);
}

void SkypeController::LCM_SkypeOut_Number_Page_Process(const HandsetRecordPtr& record, uint8_t key) {
  const auto manager = record->skypeManager;
  switch (key) {
    case kKeyRed:
      m_SkypeOutNumber.reset();
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
    case kKeyRightSoft:
      if (!m_SkypeOutNumber || m_SkypeOutNumber->empty()) break;
      m_SkypeOutNumber->pop_back();
      if (!m_SkypeOutNumber->empty()) {
        // After the removal the size is the position of the character just taken away, so only its
        // cell is blanked. With ten characters typed, 9 remain and the cell is 9 / 8 = 1, 9 % 8 =
        // 1.
        const size_t at = m_SkypeOutNumber->size();
        if (const auto& command = record->hidCommand) command->sendBigAsciiCommand(' ', uint8_t(at / 8), uint8_t(at % 8), false);
      } else {
        // Removing the last character leaves the page altogether.
        restoreToPreUIScreen();
      }
      break;
    case kKeyGreen:
    case kKeyLeftSoft:
      // Without a number nothing is dialled, but the key still leads back to the main screen. The
      // number is cleared only after the command has been put together from it.
      if (manager && m_SkypeOutNumber) manager->sendAsyncCommand("CALL " + *m_SkypeOutNumber);
      m_SkypeOutNumber.reset();
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
    default:
      // Keys with another meaning elsewhere, such as volume or contacts, do nothing while a number
      // is being typed.
      if (isNumberKey(key)) LCM_Default_Process(record, key);
      break;
  }
}

// Handles the keys that act on a call. Each case returns when it has used the key; a break sends
// it on to LCM_Default_Process, which is how digits typed during a call open the number page and
// sound as tones.
void SkypeController::LCM_Operation_Call(const HandsetRecordPtr& record, uint8_t key) {
  const uint32_t state = m_nUIStatus;
  const bool end = key == kKeyRightSoft || key == kKeyRed;
  switch (state) {
    case LCM_CALL_ROUTING:
    case LCM_CALL_OUTGOING_RINGING:
      if (end) return startKeyThread([this](SkypeManager& m) { processOnHookKey(m); }, "kite2 on-hook");
      break;
    case LCM_CALL_INCOMING:
      if (key == kKeyLeftSoft || key == kKeyGreen) {
        // Stopped here at once, since the thread started next has to wait for Skype's answers.
        setLEDFlash(false);
        return startKeyThread([this](SkypeManager& m) { processOffHookKey(m); }, "kite2 off-hook");
      }
      if (end) {
        setLEDFlash(false);
        return startKeyThread([this](SkypeManager& m) { processOnHookKey(m); }, "kite2 on-hook");
      }
      if (key == kKeyRecord) {
        // Started only if it is not already running. The key is used up either way.
        if (!m_executeTovaCAP && m_recMgr) m_recMgr->executeTovaCapThread();
        return;
      }
      break;
    case LCM_CALL_INPROGRESS:
    case LCM_CALL_HOLD:
      // The same key holds and resumes: processHoldKey decides by the calls' states, not by the
      // screen.
      if (key == kKeyLeftSoft) return holdKeyProcess();
      if (key == kKeyRecord) return invokeRecordingAndDrawAPStart();
      if (end) return startKeyThread([this](SkypeManager& m) { processOnHookKey(m); }, "kite2 on-hook");
      if (key == kKeyMute) {
        playDTMF('1');
        const auto manager = skypeManager();
        // Switches to the opposite of m_MuteStatus, and only while a call is tracked. The click
        // sounds in any case.
        if (manager && trackedCalls() > 0) manager->setMute(!m_MuteStatus);
        return;
      }
      break;
    case LCM_CALL_LASTCALL:
    case LCM_CALL_FAILED:
      if (end) {
        setLCMUIStatus(LCM_MAIN);
        processShowLCMMainScreen();
        return;
      }
      // Used up without effect on these two screens.
      if (key == kKeyLeftSoft) return;
      break;
    default:
      break;
  }
  LCM_Default_Process(record, key);
}

// Handles keys while the handset shows none of its own screens. The contacts panel has the first
// say, then the digits, then the other keys, so an open panel can give a key a different meaning.
void SkypeController::NormalStatus(const HandsetRecordPtr& record, uint8_t key) {
  normalStatusTones(key);
  if (contactsPanelKey(record, key)) return;
  const auto manager = record->skypeManager;
  if (const auto digit = dtmfCharacter(key)) {
    m_digit = uint8_t(*digit);
    if (manager) {
      manager->sendAsyncCommand("FOCUS");
      // The digit goes to Skype's window as a typed character and, through the thread, to a call
      // in progress as a tone.
      manager->charKeyDown(*digit);
      startKeyThread([this, d = *digit](SkypeManager& m) { processDigitKeys(m, d); }, "kite2 digit");
    }
    return;
  }
  switch (key) {
    // Here the red key picks up and the green key hangs up.
    case kKeyRed:
      startKeyThread([this](SkypeManager& m) { processOffHookKey(m); }, "kite2 off-hook");
      break;
    case kKeyGreen:
      startKeyThread([this](SkypeManager& m) { processOnHookKey(m); }, "kite2 on-hook");
      break;
    case kKeyUp:
    case kKeyDown:
      if (manager) {
        manager->sendAsyncCommand("FOCUS");
        key == kKeyUp ? manager->keyUp() : manager->keyDown();
      }
      break;
    case kKeyHold:
      holdKeyProcess();
      break;
    case kKeySkype: {
      stopScreenSaver();
      // Read before FOCUS is sent, because bringing Skype forward could change the answer. The tab
      // moves on only when this is false.
      const bool visible = _skypeIsMinimize();
      if (manager) {
        manager->sendAsyncCommand("FOCUS");
        if (!visible) manager->nextTab();
      }
      break;
    }
    case kKeyVolumeUp:
    case kKeyVolumeDown:
      _showPage(0);
      handleVolume(key == kKeyVolumeUp);  // the handset's screen stays as it is
      break;
    case kKeyMute:
      muteKeyWithoutScreen();
      break;
    case kKeyPlus:
    case kKeyPlusQuiet:
      if (manager) {
        // Without a tracked call, the manager hangs up before the "+" is typed.
        if (trackedCalls() == 0) manager->hangUp();
        manager->sendAsyncCommand("FOCUS");
        manager->charKeyDown('+');
      }
      break;
    case kKeyMinimize:
      if (manager) manager->sendAsyncCommand("MINIMIZE");
      break;
    case kKeyRing:
      m_devAction |= kBuzzerOn;
      // m_devAction holds several bits at once: with the buzzer (2) and the preview (4) set it is
      // 6, and 6 & 4 starts the timer.
      if (m_devAction & kRingPreview) _startPreviewRingerTimer();
      break;
    case kKeyF1:
    case kKeyF2:
    case kKeyF3:
      _functionKeyProcess(key);
      break;
    default:
      break;
  }
}

void SkypeController::muteKeyWithoutScreen() {
  if (!m_bUpdateUIAllowed) return;
  _showPage(0);
  // The microphone follows the audio page's box: muted when it is off, else unmuted; Skype's
  // microphone goes along while there are calls.
  const bool mute = !m_audioPage.inputMute;
  setMute(mute, kInput, 0);
  if (const auto manager = skypeManager(); manager && trackedCalls() > 0) manager->setMute(mute);
}

// Every change of state goes through here, so that the key count and the previous state stay
// right. Only one earlier state is kept: setting the current state again makes both the same and
// loses the way back, which is why showVolumePage checks first.
void SkypeController::setLCMUIStatus(uint32_t state) {
  HIDCommand::setHidThreadSleep(state == LCM_SkypeOut_Number_Page ? 20000 : 100);
  m_currentLCMkeyCount = 0;
  // Has to come before the next line, or the previous state would already be the new one.
  pre_nUIStatus = m_nUIStatus;
  m_nUIStatus = state;
}

}  // namespace kite2
