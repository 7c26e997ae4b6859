// The recorder from the handset: the recorder status thread, which follows the recorder's state
// into the handset's recording screens; the record key's ways to start the recorder and to record;
// the recording screens' keys; the chat notice that the call is recorded.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/RecorderManager.h"
#include "console/skype/CallCollection.h"
#include "console/skype/SkypeCall.h"
#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"

namespace kite2 {

using namespace controller;

namespace {

constexpr uint32_t kRecorderIdle = 1;

}  // namespace

// --- the recorder status thread ---

void SkypeController::synchronizeRecorderStatus() {
  const auto recorder = m_recMgr;
  if (!recorder) return;
  const auto stopped = [this] { return m_stopSynchronizeTovaCAP.load(); };
  while (!stopped()) {
    if (recorder->connectCheck(stopped)) {
      const std::string status = recorder->getRecStatus();
      onRecorderLoop([this, status] { recorderAnswered(status); });
    } else if (!recorder->connectCheck(stopped) && !stopped()) {
      // Two checks in a row without an answer: the recorder is gone.
      m_executeTovaCAP = false;
      onRecorderLoop([this] { recorderGone(); });
    }
    std::unique_lock lock(m_recorderLock);
    m_recorderStop.waitFor(lock, std::chrono::milliseconds(10), stopped);
  }
}

void SkypeController::onRecorderLoop(std::function<void()> step) {
  auto done = std::make_shared<bool>(false);  // guarded by m_recorderLock
  std::weak_ptr<SkypeController> weak = weak_from_this();
  foundation::RunLoop::main().perform([weak, done, step = std::move(step)] {
    auto self = weak.lock();
    if (!self) return;
    // A stopped recorder thread draws nothing more.
    if (!self->m_stopSynchronizeTovaCAP) step();
    std::lock_guard lock(self->m_recorderLock);
    *done = true;
    self->m_recorderStop.notifyAll();
  });
  // At quit the main thread joins this thread: the step is given up.
  std::unique_lock lock(m_recorderLock);
  m_recorderStop.wait(lock, [&] { return *done || m_stopSynchronizeTovaCAP.load(); });
}

void SkypeController::recorderAnswered(const std::string& status) {
  // Once per connection the recorder is told which devices are the handset's.
  setDeviceToSkypeAndTovaCAP();
  // A waiter for the recorder acts on this answer first, whichever thread saw it first: the
  // status handled below may change the screen the waiter waits on.
  finishRecorderWait();
  const uint32_t state = m_nUIStatus;
  if (status == "STATUS RECORDING") {
    switch (state) {
      case LCM_CALL_INPROGRESS:
      case LCM_WAIT_RECORDER:
        // The partner is told when a recording starts, not again when Skype announces the call
        // anew while it is recorded.
        if (sendRecorderNotice && m_recStatus != kRecordingInCall && m_recStatus != kPausedInCall)
          sendRecordingMessageToPartner();
        drawCallRecordScreen(1);
        break;
      case LCM_CALL_HOLD:
        drawCallRecordScreen(1);
        break;
      case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
        drawCallRecordScreen(4);
        break;
      case LCM_RECORD_MAIN:
      case LCM_RECORD_PAUSE:
        setLCMUIStatus(LCM_RECORD_START);
        enteringRecordMainLCM(1);
        m_recStatus = kRecording;
        break;
      default:
        break;
    }
  } else if (status == "STATUS RECORDING_PAUSE") {
    switch (state) {
      case LCM_CALL_INPROGRESS:
      case LCM_CALL_HOLD:
      case LCM_OPERATION_INPROGRESS_RECORDING:
      case LCM_WAIT_RECORDER:
        drawCallRecordScreen(2);
        break;
      case LCM_RECORD_START:
        m_recStatus = kRecordingPaused;
        setLCMUIStatus(LCM_RECORD_PAUSE);
        enteringRecordMainLCM(2);
        break;
      default:
        break;
    }
  } else if (status == "STATUS IDLE") {
    switch (state) {
      case LCM_OPERATION_INPROGRESS_RECORDING:
      case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
      case LCM_WAIT_RECORDER:
        drawCallRecordScreen(3);
        break;
      case LCM_RECORD_START:
      case LCM_RECORD_PAUSE:
        m_recStatus = kRecorderIdle;
        setLCMUIStatus(LCM_RECORD_SAVED);
        enteringRecordMainLCM(3);
        break;
      default:
        break;
    }
  }
}

void SkypeController::recorderGone() {
  switch (m_nUIStatus) {
    case LCM_RECORD_START:
    case LCM_RECORD_PAUSE:
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
      break;
    case LCM_OPERATION_INPROGRESS_RECORDING:
    case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
      processRemindCall();
      break;
    default:
      break;
  }
}

// --- the recording screens ---

void SkypeController::drawCallRecordScreen(int selector) {
  if (selector == 3) {
    m_recStatus = kRecorderIdle;
    processRemindCall();
    return;
  }
  const bool paused = selector == 2;
  m_recStatus = paused ? kPausedInCall : kRecordingInCall;
  setLCMUIStatus(paused ? LCM_OPERATION_INPROGRESS_RECORDING_PAUSE : LCM_OPERATION_INPROGRESS_RECORDING);
  const std::string text = getResourceStringbyKey(paused ? "PAUSE_RECORDING" : "RECORDING_CONVERSATION");
  const int buttons = paused ? kResumeStop : kPauseStop;
  const auto records = hidInfos();
  if (m_prgP2P) {
    screen().drawCallStatusByParameter(records, m_recordingTitleStr, text, std::nullopt, std::nullopt, std::nullopt,
                                       buttons, m_MuteStatus, m_isConf);
  } else {
    clearLCMScreen(3);
    screen().drawSkypeoutCallStatusByParameter(records, m_recordingTitleStr, std::nullopt, std::nullopt, text, buttons,
                                               m_MuteStatus, m_isConf);
  }
}

void SkypeController::enteringRecordMainLCM(int mode) {
  const auto command = _getHidCommand();
  if (!command) return;
  command->clearHidCmd();
  postNotificationToRecorder("FOCUS");
  static constexpr struct {
    const char* text;
    int buttons;
  } kModes[] = {{"RECORD", kRecBack}, {"RECORDING", kPauseStop}, {"PAUSE", kResumeStop}, {"SAVINGFILE", kNoButtons}};
  const auto& chosen = kModes[mode >= 0 && mode <= 3 ? mode : 0];
  for (int line : {0, 1, 2, 3}) clearLCMScreen(line);
  screen().drawRecordMain(hidInfos(), std::nullopt, getResourceStringbyKey(chosen.text), chosen.buttons);
}

// --- the record key ---

void SkypeController::callUpTovaCAPAndshowAPStart() {
  if (!m_recMgr) return;
  const bool wait = !m_executeTovaCAP;
  if (wait) {
    for (int line : {0, 1, 2, 3}) clearLCMScreen(line);
    screen().drawTovaCAPStart(hidInfos(), 16);
    m_recMgr->executeTovaCapThread();
  }
  startRecorderWaiter(wait, 100, [this] {
    postNotificationToRecorder("FOCUS");
    setLCMUIStatus(LCM_RECORD_MAIN);
    enteringRecordMainLCM(0);
  });
}

void SkypeController::runTovaCAPAndToRecordMainScreen() {
  // The start script runs off the main loop.
  if (!m_executeTovaCAP && m_recMgr) m_recMgr->executeTovaCapThread();
  setLCMUIStatus(LCM_RECORD_MAIN);
  enteringRecordMainLCM(0);
}

void SkypeController::invokeRecordingAndDrawAPStart() {
  if (!m_recMgr) return;
  if (m_executeTovaCAP) {
    for (const char* text : {"PONG", "FOCUS", "SET STATUS RECORD"}) postNotificationToRecorder(text);
    return;
  }
  setLCMUIStatus(LCM_WAIT_RECORDER);
  clearLCMScreen(1);
  screen().drawTovaCAPStart(hidInfos(), 12);
  m_recMgr->executeTovaCapThread();
  // The record command goes once the recorder answers (a command sent while it starts is lost).
  startRecorderWaiter(true, 10, [this] {
    for (const char* text : {"FOCUS", "PONG", "SET STATUS RECORD"})
      postNotificationToRecorder(text);
  });
}

void SkypeController::startRecorderWaiter(bool wait, int pollMs, std::function<void()> then) {
  // One waiter at a time: a new one replaces the one that still waits.
  stopRecorderWaiter();
  const uint64_t generation = ++m_recorderWaitGeneration;
  const uint32_t state = m_nUIStatus;
  m_recorderWaitThen = std::move(then);
  m_recorderWaitState = state;
  const auto recorder = m_recMgr;
  std::weak_ptr<SkypeController> weak = weak_from_this();
  // Its wait ends at quit, when another waiter replaces it and when its screen is left; the main
  // loop decides again when it takes the answer over (finishRecorderWait).
  auto cancelled = [this, generation, state] {
    return m_stopSynchronizeTovaCAP || m_recorderWaitGeneration != generation || m_nUIStatus != state;
  };
  m_recorderWaiter = foundation::Thread(
      [this, wait, pollMs, recorder, weak, generation, cancelled] {
        if (wait) {
          for (;;) {
            {
              std::unique_lock lock(m_recorderLock);
              m_recorderStop.waitFor(lock, std::chrono::milliseconds(pollMs), cancelled);
            }
            if (cancelled()) return;
            if (recorder->connectCheck(cancelled)) break;
          }
        }
        // The screen work is the main loop's; this thread never waits for it, so that the main
        // thread may join it.
        foundation::RunLoop::main().perform([weak, generation] {
          auto self = weak.lock();
          if (self && self->m_recorderWaitGeneration == generation) self->finishRecorderWait();
        });
      },
      "kite2 recorder wait");
}

void SkypeController::finishRecorderWait() {
  if (!m_recorderWaitThen) return;
  const auto then = std::move(m_recorderWaitThen);
  m_recorderWaitThen = nullptr;
  // The thread's own hand-over, still on its way, finds nothing left to do.
  ++m_recorderWaitGeneration;
  if (!m_stopSynchronizeTovaCAP && m_nUIStatus == m_recorderWaitState) then();
}

void SkypeController::stopRecorderWaiter() {
  m_recorderWaitThen = nullptr;
  ++m_recorderWaitGeneration;
  {
    std::lock_guard lock(m_recorderLock);
    m_recorderStop.notifyAll();
  }
  if (m_recMgr) m_recMgr->wakeChecks();
  if (m_recorderWaiter.joinable()) m_recorderWaiter.join();
}

// --- the chat notice ---

void SkypeController::sendRecordingMessageToPartner() {
  const auto manager = skypeManager();
  const auto calls = callList(false);
  if (!manager || !calls) return;
  const auto skypeCalls = manager->getSkypeCallList();
  if (!skypeCalls) return;
  // The calls in progress as Skype last reported them.
  std::vector<std::shared_ptr<SkypeCall>> inProgress;
  for (const auto& call : calls->allCalls()) {
    const auto skypeCall = skypeCalls->getSkypeCallformAllCallList(call->callID());
    if (skypeCall && skypeCall->getStatus() == kCallInProgress) inProgress.push_back(skypeCall);
  }
  if (inProgress.empty()) return;
  const std::string text = getResourceStringbyKey("RECORDING_CONVERSATION");
  const auto send = [&](const SkypeCall& call) {
    if (const auto handle = call.getHandle()) manager->sendAsyncCommand("MESSAGE " + *handle + " " + text);
  };
  const auto& last = inProgress.back();
  if (last->getConfID() < 1) {
    send(*last);
    return;
  }
  for (const auto& call : inProgress)
    if (call->getConfID() == last->getConfID()) send(*call);
}

// --- the recording screens' keys ---

void SkypeController::LCM_RECORD_Process(const HandsetRecordPtr& record, uint8_t key) {
  const bool left = key == kKeyLeftSoft || key == kKeyRecord;
  const bool right = key == kKeyRightSoft || key == kKeyRed;
  if (!left && !right) return LCM_Default_Process(record, key);
  const auto send = [this](const char* text) { postNotificationToRecorder(text); };
  // The recorder is started (or brought forward) first when it has not answered yet; the script
  // runs off the main loop.
  const auto activate = [this] { activateRecorder(); };
  switch (m_nUIStatus) {
    case LCM_RECORD_MAIN:
      if (left) {
        activate();
        for (const char* text : {"PONG", "FOCUS", "SET STATUS RECORD"}) send(text);
      } else if (pre_nUIStatus == LCM_MENU) {
        returnToMenu(LCM_MENU, &SkypeController::initArrayforMenuItem, 0, "LCMMENU");
      } else {
        setLCMUIStatus(LCM_MAIN);
        processShowLCMMainScreen();
      }
      break;
    case LCM_RECORD_START:
      activate();
      send(left ? "SET STATUS PAUSE" : "SET STATUS STOP");
      break;
    case LCM_RECORD_PAUSE:
      activate();
      send(left ? "SET STATUS RESUME" : "SET STATUS STOP");
      m_recStatus = left ? kRecording : kRecorderIdle;
      setLCMUIStatus(left ? LCM_RECORD_START : LCM_RECORD_SAVED);
      enteringRecordMainLCM(left ? 1 : 3);
      break;
    default:
      break;
  }
}

void SkypeController::LCM_OPERATION_INPROGRESS_RECORDING_process(const HandsetRecordPtr& record, uint8_t key) {
  const bool paused = m_nUIStatus == LCM_OPERATION_INPROGRESS_RECORDING_PAUSE;
  switch (key) {
    case kKeyLeftSoft:
    case kKeyRightSoft:
      if (m_recMgr) {
        postNotificationToRecorder("FOCUS");
        postNotificationToRecorder(key == kKeyRightSoft ? "SET STATUS STOP"
                                             : paused            ? "SET STATUS RESUME"
                                                                 : "SET STATUS PAUSE");
      }
      break;
    case kKeyGreen:
      holdKeyProcess();
      break;
    case kKeyRed:
      startKeyThread([this](SkypeManager& m) { processOnHookKey(m); }, "kite2 on-hook");
      break;
    case kKeyMute:
      if (!paused) {
        playDTMF('1');
        const auto manager = skypeManager();
        if (manager && trackedCalls() > 0) manager->setMute(!m_MuteStatus);
        break;
      }
      [[fallthrough]];
    default:
      LCM_Default_Process(record, key);
      break;
  }
}

}  // namespace kite2
