// Skype's side of the console: the results the Skype manager reports, worked off one by one on
// the response thread; the Skype client's attach and loss.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

// Only copies the report into the queue and wakes processResponse, so the caller never waits for a
// screen or an answer from Skype. The handset record travels as a weak pointer, and a queued entry
// doesn't keep it alive. If the refcon holds some other type, the pointer form of any_cast gives
// null, refcon stays empty, and the entry is queued all the same.
void SkypeController::skypeResponseNotification(const std::any& refcon, int responseResult, int status,
                                                const foundation::Value& parameter) {
  ResponseEntry entry;
  if (const auto* record = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon)) entry.refcon = *record;
  entry.responseResult = responseResult;
  entry.status = status;
  entry.parameter = parameter;
  std::lock_guard lock(m_responseLock);
  m_responseQueue.push_back(std::move(entry));
  m_responseArrived.notifyAll();
}

// Brings the console up after Skype attaches. Without a live handset record or HID info nothing
// changes, not even the status; without a manager only the status becomes ready. The locked record
// is held to the end, so it can't go away halfway.
void SkypeController::skypeConnectedNotification(const std::any& refcon) {
  const auto* weakRecord = std::any_cast<std::weak_ptr<HandsetRecord>>(&refcon);
  const HandsetRecordPtr record = weakRecord ? weakRecord->lock() : nullptr;
  if (!record || !_getHidInfo()) return;
  _updateConnectionStatus(kReady);
  const auto manager = record->skypeManager;
  if (!manager) return;
  // With no virtual device both UIDs are passed empty, and sendFirstSkypeCommands then skips the
  // two device settings.
  sendFirstSkypeCommands(*manager, virtualDevice ? virtualDevice->getVirtualMicUid() : std::string(),
                         virtualDevice ? virtualDevice->getVirtualSpeakerUid() : std::string());
  routeHandsetIntoVirtualDevices();
  checkAudioControlsOnAttach();
  _enableSkypeSettings(true);
  // The first connection since the start puts the window away.
  if (std::exchange(m_bConnectSkypeFirstTimes, false) && m_view && m_view->isVisible()) m_view->miniaturize();
  // Comes last because, once m_bSkypeConnected is set, it ends in processRemindCall, which may
  // report a tracked call again so that its screen takes over from the main one.
  processShowLCMMainScreen();
}

void SkypeController::sendFirstSkypeCommands(HandsetSkypeLink& manager, const std::string& virtualMicUid,
                                             const std::string& virtualSpeakerUid) {
  // The protocol our parser reads comes first; then Skype's sound goes to the virtual devices,
  // and the lists load.
  manager.sendAsyncCommand("PROTOCOL 2");
  // An empty UID means there is no virtual device to name, so Skype's own choice is left as it is.
  if (!virtualMicUid.empty()) manager.setAudioInDevice(virtualMicUid);
  if (!virtualSpeakerUid.empty()) manager.setAudioOutDevice(virtualSpeakerUid);
  manager.sendAsyncCommand("GET PROFILE FULLNAME");
  manager.sendAsyncCommand("GET CURRENTUSERHANDLE");
  manager.queryCountOfMissCalls();
  manager.UpdateVM();
  manager.updateContacts();
  manager.updateContactGroup();
  manager.UpdateCallsList();
}

// Looks up the handset once and uses that answer throughout, so the status and the logout screen
// agree: with a handset the status is kSkypeNotConnected and the screen is drawn, without one it
// is kNoHandset and nothing is drawn. The manager's data is cleared in both cases, if there is a
// manager.
void SkypeController::handleSkypeNotAvailable() {
  const bool handset = _getHidInfo() != nullptr;
  _enableSkypeSettings(false);
  _updateConnectionStatus(handset ? kSkypeNotConnected : kNoHandset);
  if (m_bContactsPanelShow) closeContactsPanel();
  if (handset) {
    setLCMUIStatus(LCM_MAIN);
    screen().drawScreenOnLogout(hidInfos(), m_profile ? m_profile->ringerStyle() : 0);
  }
  if (auto manager = _getSkypeManager()) manager->ClearAllData();
}

// The entry being worked on still counts, since processResponse removes it only after its dispatch
// has returned.
size_t SkypeController::pendingResponses() const {
  std::lock_guard lock(m_responseLock);
  return m_responseQueue.size();
}

// --- the response thread ---

namespace {

// Compares the owners instead of locking the pointers. This still tells two handsets apart after
// their records have expired, whereas lock() would give null for both; two empty pointers count as
// equal.
bool sameEntry(const std::weak_ptr<HandsetRecord>& a, const std::weak_ptr<HandsetRecord>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// The response thread's body. It empties the queue, sleeps until something arrives, and ends only
// when the queue is empty and the run flag is off, so reports queued before a stop are still
// dispatched.
void SkypeController::processResponse() {
  std::unique_lock lock(m_responseLock);
  for (;;) {
    while (!m_responseQueue.empty()) {
      // A copy, not a reference: other threads append while the lock is released, and the erase
      // below compares against this entry while removing the very element it came from.
      const ResponseEntry entry = m_responseQueue.front();
      // The lock must be free during the dispatch. onMainLoop takes it and waits for a main-thread
      // step that needs it too, and skypeResponseNotification needs it to queue new reports.
      lock.unlock();
      dispatchResponse(entry.refcon.lock(), entry.responseResult, entry.status, entry.parameter);
      lock.lock();
      // An entry equal in all four values that was queued meanwhile is acted on with this one.
      std::erase_if(m_responseQueue, [&](const ResponseEntry& e) {
        // The dispatched entry matches itself, so this is also what takes it off the queue. With
        // A, B, A queued, the first pass handles A and removes both copies, and the second handles
        // B.
        return sameEntry(e.refcon, entry.refcon) && e.responseResult == entry.responseResult &&
               e.status == entry.status && e.parameter == entry.parameter;
      });
    }
    // The run flag is looked at once the queue is empty.
    if (!m_isContinueProcessResponse) break;
    // The wait gives up the lock while it sleeps. The time limit makes the loop look at the run
    // flag again after at most about 200 ms, even if nobody notifies.
    m_responseArrived.waitFor(lock, std::chrono::milliseconds(200),
                              [&] { return !m_responseQueue.empty() || !m_isContinueProcessResponse; });
  }
  // Set with m_responseLock still held, since the loop is left only with the lock taken.
  m_isProcessResponseThreadDone = true;
}

// Runs a step on the main thread and holds the calling thread until it has finished, so responses
// take effect one at a time and in order. The steps capture a bare this; the weak pointer locked
// inside the lambda is what keeps them from running on a destroyed controller. The done flag is
// shared because the lambda may outlive this call when the wait is given up.
void SkypeController::onMainLoop(std::function<void()> step) {
  auto done = std::make_shared<bool>(false);  // guarded by m_responseLock
  std::weak_ptr<SkypeController> weak = weak_from_this();
  foundation::RunLoop::main().perform([weak, done, step = std::move(step)] {
    auto self = weak.lock();
    if (!self) return;
    // After a stop the step is skipped, but done is still set below so that a waiter is released.
    if (self->m_isContinueProcessResponse) step();
    std::lock_guard lock(self->m_responseLock);
    *done = true;
    // The same condition variable announces new queue entries and finished steps. Each wait on it
    // tests its own predicate, so a wake-up meant for the other does no harm.
    self->m_responseArrived.notifyAll();
  });
  // At quit the main thread waits for this thread: the step is given up (it runs, if ever, as
  // nothing).
  std::unique_lock lock(m_responseLock);
  m_responseArrived.wait(lock, [&] { return *done || !m_isContinueProcessResponse; });
}

// Null both when there is no manager and when the link is not a SkypeManager, so callers must test
// the result.
std::shared_ptr<SkypeManager> SkypeController::skypeManager() const {
  return std::dynamic_pointer_cast<SkypeManager>(_getSkypeManager());
}

// The list is made once, on the first call with create set while a manager exists; until then the
// result is null even with create. The lock covers only the pointer: callers go on using the list
// through their own shared_ptr after it is released.
std::shared_ptr<CallCollection> SkypeController::callList(bool create) {
  std::lock_guard lock(m_callListLock);
  if (!m_callList && create) {
    if (auto manager = skypeManager()) m_callList = manager->createCallList();
  }
  return m_callList;
}

size_t SkypeController::trackedCalls() const {
  std::lock_guard lock(m_callListLock);
  return m_callList ? m_callList->count() : 0;
}

// Runs on the response thread. Call progress, the audio device and the call duration are handled
// right here; the other cases go through onMainLoop because they touch the screens and the user's
// state. The lambdas capture their values by copy, since a step given up at quit can outlast this
// call.
void SkypeController::dispatchResponse(const HandsetRecordPtr& record, int responseResult, int status,
                                       const foundation::Value& parameter) {
  // A parameter that is not a string gives an empty text, which only the cases that use text ever
  // see.
  const std::string text = parameter.isString() ? parameter.stringValue() : std::string();
  switch (responseResult) {
    case kResultCallProgress:
      // For this result the status carries the call's progress and the parameter its ID.
      processCallStatus(status, uint32_t(parameter.integerValue()), record);
      break;
    case kResultUserStatus:
      onMainLoop([this, status] { processUserStatus(status); });
      break;
    case kResultMute:
      onMainLoop([this, status] { processMuteStatusChange(status); });
      break;
    case kResultAudioDevice:
      keepSkypeOnVirtualDevice(status, text);
      break;
    case kResultFullName:
      onMainLoop([this, text] { processCurrentUserFullNameChange(text); });
      break;
    case kResultUserHandle:
      onMainLoop([this, text] { processCurrentUserHandleChange(text); });
      break;
    case kResultMissedCalls:
      onMainLoop([this, status] { processQueryCountOfMissedCall(status); });
      break;
    case kResultCallTimeStamp:
      onMainLoop([this, parameter] { processCallTimeStamp(parameter); });
      break;
    case kResultBalance:
    case kResultBalanceCurrency:
      // The amount and its currency arrive as separate responses and share one handler; the flag
      // tells it which of the two the text is.
      onMainLoop([this, text, responseResult] { processQueryBalance(text, responseResult == kResultBalanceCurrency); });
      break;
    case kResultVoicemails:
      onMainLoop([this] { processVMListUpdate(); });
      break;
    case kResultContactChanged:
      onMainLoop([this] { processContactDeleteAdd(); });
      break;
    case kResultCallHistory:
      onMainLoop([this] { processCallHistoryUpdate(); });
      break;
    case kResultCallDuration:
      // Draws nothing itself: the next in-progress event shows the value through callTimeText. A
      // negative duration is kept as 0.
      m_InprogressCallDuration = uint32_t(std::max(status, 0));
      break;
    case kResultContactsRemoved:
      onMainLoop([this, lists = int(parameter.integerValue())] { contactListReloaded(lists); });
      break;
    default:  // the contacts window and the list screens that would follow these are not shown
      break;
  }
}

// --- call progress ---

struct SkypeController::CallEvent {
  // processCallStatus fills the event on the response thread and a copy goes to showCallEvent on
  // the main thread. A new value that has to be asked of Skype belongs here, so that drawing
  // doesn't wait for the answer.
  int progress = 0;
  uint32_t callID = 0;
  int32_t type = -1;
  std::string caller;
  std::optional<std::string> handle;
  bool conference = false;
  // Read on the response thread for the progress that needs them.
  int activeCalls = 0;      // checkRemindCallStatus, hold events
  int callsInProgress = 0;  // _numberOfInprogressCall, ringing
  std::optional<uint32_t> duration;        // the call's, when it finished
  std::optional<std::string> partnerName;  // the call's, when it failed
};

// The response-thread half of a call event: it looks the call up, settles the caller's title and
// asks Skype what the screen will need, then hands over to showCallEvent. A call missing from
// either the manager or Skype's call list is ignored.
void SkypeController::processCallStatus(int progress, uint32_t callID, const HandsetRecordPtr&) {
  const auto manager = skypeManager();
  if (!manager) return;
  const auto call = manager->getCall(callID);
  // Called for its effect: the list has to exist before callList(false) below and
  // checkRemindCallStatus read it.
  callList(true);
  const auto skypeCalls = manager->getSkypeCallList();
  const auto skypeCall = skypeCalls ? skypeCalls->getSkypeCallformAllCallList(callID) : nullptr;
  if (!call || !skypeCall) return;

  CallEvent event;
  event.progress = progress;
  event.callID = callID;
  event.type = skypeCall->getType();
  event.handle = skypeCall->getHandle();
  std::optional<std::string> caller;
  // A conference ID with a participant count of 0 is titled as the conference itself. A call with
  // ID 5 and 2 participants takes the other branch and gets the name found for its handle.
  if (skypeCall->getConfID() > 0 && skypeCall->getConfParticipantsCount() == 0) {
    caller = getResourceStringbyKey("CONFERENCE");
    event.conference = true;
  } else {
    caller = manager->getOnScreenName(event.handle);
  }
  // Stored before the early return, so that processQueryBalance and processMuteStatusChange go by
  // this call even when its event is not shown.
  m_CurrentCallType = event.type;
  m_isConf = event.conference;
  if (progress == -1 || !caller || !event.handle) return;
  event.caller = withoutControlCharacters(*caller);

  // What is asked of Skype, and may wait for its answer, is asked here.
  const auto calls = callList(false);
  switch (progress) {
    case kCallRinging:
      event.callsInProgress = _numberOfInprogressCall();
      break;
    case kCallLocalHold:
    case kCallRemoteHold:
      // Held calls are not counted, so anything above 0 means some tracked call is still being set
      // up, ringing or in progress. showCallEvent then leaves the screen alone.
      event.activeCalls = checkRemindCallStatus();
      break;
    case kCallFinished:
      // Asked only when this is the sole tracked call, because the last-call screen that shows the
      // duration is drawn only once the list becomes empty.
      if (calls && calls->count() == 1 && calls->searchEntry(callID) != -1) event.duration = uint32_t(std::max(call->duration(), 0));
      break;
    case kCallFailed:
      event.partnerName = call->partnerDisplayName();
      if (event.partnerName) event.partnerName = withoutControlCharacters(*event.partnerName);
      break;
    default:
      break;
  }
  onMainLoop([this, event] { showCallEvent(event); });
}

// The main-thread half: the first switch updates the tracked calls, the status and the screen, and
// the second decides whether another call should be brought back. Without a manager or call list
// the event is dropped.
void SkypeController::showCallEvent(const CallEvent& e) {
  const auto manager = skypeManager();
  const auto calls = callList(true);
  if (!manager || !calls) return;
  const auto records = hidInfos();
  // A type in neither group is still tracked and made active, but the branches below draw no call
  // screen for it.
  const bool p2p = e.type == kCallIncomingP2P || e.type == kCallOutgoingP2P;
  const bool pstn = e.type == kCallIncomingPSTN || e.type == kCallOutgoingPSTN;
  // The call screens show the handset's microphone as the audio page's box has it (Skype's own
  // mute report redraws the icon when it comes).
  const bool mute = m_audioPage.inputMute;
  // Skype can report one call many times. The search keeps it to a single entry, as the last-call
  // screen depends on count() reaching 0 when the call is removed.
  auto track = [&] {
    if (calls->searchEntry(e.callID) == -1) calls->addEntry(e.callID);
  };
  auto stopRinging = [&] {
    setLEDFlash(false);
    if (m_devAction & kBuzzerOn) _turnOnBuzzer(false);
  };
  auto callScreen = [&](const CustomLCMScreen::Text& caller, const CustomLCMScreen::Text& s1,
                        const CustomLCMScreen::Text& s2, const CustomLCMScreen::Text& s3,
                        const CustomLCMScreen::Text& s4, int buttons, bool withMute, bool conference) {
    screen().drawCallStatusByParameter(records, caller, s1, s2, s3, s4, buttons, withMute, conference);
  };
  auto skypeOutScreen = [&](const std::string& status, int buttons, bool withMute, bool conference) {
    screen().drawSkypeoutCallStatusByParameter(records, e.caller, std::nullopt, std::nullopt, status, buttons, withMute,
                                               conference);
  };
  // The status is set before drawing because the handlers for names, missed calls and voicemails
  // test m_nUIStatus for LCM_MAIN.
  auto mainScreen = [&] {
    setLCMUIStatus(LCM_MAIN);
    processShowLCMMainScreen();
  };
  // Any call stops the voicemail that plays.
  if (m_nUIStatus == LCM_MENU_VM_Item_Play) stopVoicemailPlayback();
  // Tells whether any call was tracked before this event, not whether this one was. It is read
  // here because the switch adds and removes entries.
  const bool tracked = calls->count() > 0;
  // Skype announces a call anew in its first seconds: the same call in the same progress finds
  // the console waiting for the recorder it started to record that call; the wait and its screen
  // stay (the recorder's answer draws the recording screen).
  const bool waitsForRecorder = m_nUIStatus == LCM_WAIT_RECORDER && e.callID == m_activeCallID &&
                                e.progress == m_activeCallProgress && m_recStatus != kRecordingInCall &&
                                m_recStatus != kPausedInCall;
  // waitsForRecorder has to be worked out before this runs: it compares the event with the two
  // values overwritten here, and afterwards they would match every time.
  const auto makeActive = [&] {
    m_activeCallID = e.callID;
    m_activeCallProgress = e.progress;
  };

  switch (e.progress) {
    case kCallRouting:
    case kCallEarlyMedia:
      track();
      makeActive();
      if (m_profile) m_profile->setRedialHandle(e.handle);
      m_InprogressCallDuration = 0;
      if (e.type == kCallOutgoingPSTN) {
        setLCMUIStatus(LCM_CALL_ROUTING);
        clearLCMScreen(3);
        skypeOutScreen(getResourceStringbyKey("ROUNTING"), kBlankEnd, false, false);
        // The answers come back as balance responses. processQueryBalance draws them only while a
        // call screen is up and the current call is an outgoing PSTN one, which is the state just
        // set.
        manager->sendAsyncCommand("GET PROFILE PSTN_BALANCE");
        manager->sendAsyncCommand("GET PROFILE PSTN_BALANCE_CURRENCY");
      } else if (e.type == kCallOutgoingP2P) {
        setLCMUIStatus(LCM_CALL_ROUTING);
        callScreen(e.caller, getResourceStringbyKey("ROUNTING"), std::nullopt, std::nullopt, std::nullopt, kBlankEnd,
                   false, false);
      }
      break;
    case kCallRinging:
      track();
      m_InprogressCallDuration = 0;
      makeActive();
      if (e.type == kCallIncomingPSTN || e.type == kCallIncomingP2P) {
        stopScreenSaver();
        setLCMUIStatus(LCM_CALL_INCOMING);
        callScreen(e.caller, getResourceStringbyKey("INCOMING"), std::nullopt, std::nullopt, std::nullopt,
                   kAnswerReject, false, false);
        const int ringStyle = m_profile ? m_profile->ringerStyle() : 0;
        // Do not disturb, the silent ring style or another call in progress leaves only the
        // flashing LED; otherwise the buzzer sounds, unless m_devAction shows it is already on.
        if (m_currentUserInfo.m_currUserStatus == kStatusDoNotDisturb ||
            ringStyle == CustomLCMScreen::kSilentRingStyle || e.callsInProgress > 0) {
          setLEDFlash(true);
        } else {
          _stopPreviewRingerTimer();
          if (!(m_devAction & kBuzzerOn)) _turnOnBuzzer(true);
        }
      } else if (e.type == kCallOutgoingP2P) {
        setLCMUIStatus(LCM_CALL_OUTGOING_RINGING);
        callScreen(e.caller, getResourceStringbyKey("RINGING"), std::nullopt, std::nullopt, std::nullopt, kBlankEnd,
                   false, false);
      }
      break;
    case kCallInProgress:
      // While this flag is set, a local hold event leaves the screen as it is; a call in progress
      // ends that.
      m_holdFirstCallNewOne = false;
      track();
      manager->muteStatus();
      makeActive();
      _turnOnBuzzer(false);
      setLEDFlash(false);
      m_prgP2P = p2p;
      m_recordingTitleStr = e.caller;
      if (waitsForRecorder) break;
      if (m_recStatus == kRecordingInCall || m_recStatus == kPausedInCall) {
        setLCMUIStatus(LCM_WAIT_RECORDER);
      } else if (pstn) {
        clearLCMScreen(3);
        setLCMUIStatus(LCM_CALL_INPROGRESS);
        // Minutes are not carried into hours: 75 seconds show as 01:15 and 3661 as 61:01.
        skypeOutScreen(callTimeText(m_InprogressCallDuration), kHoldEnd, mute, e.conference);
      } else if (p2p) {
        setLCMUIStatus(LCM_CALL_INPROGRESS);
        callScreen(e.caller, callTimeText(m_InprogressCallDuration), std::nullopt, std::nullopt, std::nullopt, kHoldEnd,
                   mute, e.conference);
      }
      break;
    case kCallLocalHold:
    case kCallRemoteHold:
      track();
      // The call stays tracked but neither becomes active nor takes the screen. If call 5 goes on
      // hold while call 7 is in progress, activeCalls is 1 and call 7's screen remains.
      if (e.activeCalls > 0 || (e.progress == kCallLocalHold && m_holdFirstCallNewOne)) break;
      makeActive();
      m_prgP2P = p2p;
      m_recordingTitleStr = e.caller;
      if (waitsForRecorder) break;
      if (m_recStatus == kRecordingInCall || m_recStatus == kPausedInCall) {
        setLCMUIStatus(LCM_WAIT_RECORDER);
      } else if (pstn) {
        clearLCMScreen(3);
        setLCMUIStatus(LCM_CALL_HOLD);
        skypeOutScreen(getResourceStringbyKey("LCM_HOLD"), kResumeEnd, mute, e.conference);
      } else if (p2p) {
        setLCMUIStatus(LCM_CALL_HOLD);
        callScreen(e.caller, getResourceStringbyKey("LCM_HOLD"), std::nullopt, std::nullopt, std::nullopt, kResumeEnd,
                   mute, e.conference);
      }
      break;
    case kCallFinished:
      if (!tracked) {
        setLCMUIStatus(LCM_CALL_LASTCALL);
        m_UICounter = 0;
        break;
      }
      stopRinging();
      calls->removeEntry(e.callID);
      // With other calls left, no last-call screen is drawn; processRemindCall at the end picks
      // one of them instead.
      if (calls->count() == 0) {
        setLCMUIStatus(LCM_CALL_LASTCALL);
        callScreen(std::nullopt, callTimeText(e.duration.value_or(0)), std::nullopt, std::string(12, ' '),
                   getResourceStringbyKey("LASTCALL"), kBlankEnd, false, false);
        m_UICounter = 0;
      }
      break;
    case kCallMissed:
      if (tracked) {
        stopRinging();
        calls->removeEntry(e.callID);
      }
      mainScreen();
      // Asked after mainScreen has set LCM_MAIN, because processQueryCountOfMissedCall drops a
      // count that arrives under any other status.
      manager->queryCountOfMissCalls();
      break;
    case kCallRefused:
      if (tracked) {
        stopRinging();
        calls->removeEntry(e.callID);
      }
      // A recording outside a call gets its screen back.
      if (m_recStatus == kRecording) {
        setLCMUIStatus(LCM_RECORD_START);
        enteringRecordMainLCM(1);
      } else if (m_recStatus == kRecordingPaused) {
        setLCMUIStatus(LCM_RECORD_PAUSE);
        enteringRecordMainLCM(2);
      } else {
        mainScreen();
      }
      break;
    case kCallBusy:
    case kCallCancelled:
      if (tracked) calls->removeEntry(e.callID);
      mainScreen();
      break;
    case kCallFailed:
      if (tracked) {
        stopRinging();
        calls->removeEntry(e.callID);
      }
      setLCMUIStatus(LCM_CALL_FAILED);
      callScreen(e.partnerName, getResourceStringbyKey("CONNECT"), getResourceStringbyKey("FAIL"), std::nullopt,
                 std::nullopt, kNoButtons, false, false);
      m_UICounter = 0;
      break;
    default:  // UNPLACED, and what acts as it
      if (tracked) {
        calls->removeEntry(e.callID);
        stopRinging();
        mainScreen();
      }
      break;
  }
  // Every event but the ones that set a call on the screen ends by reminding of the others.
  switch (e.progress) {
    case kCallRouting:
    case kCallEarlyMedia:
    case kCallRinging:
    case kCallInProgress:
    case kCallLocalHold:
    case kCallRemoteHold:
      break;
    default:
      // The reminder reports another call's progress, which comes round as a new event. Those
      // events must not remind in turn, or each would call forth the next without end.
      processRemindCall();
      break;
  }
}

// Picks one tracked call and reports its present progress again, with the same values
// dispatchResponse reads for call progress, so its screen is drawn the usual way. Nothing is drawn
// here except when no call is left on the volume page.
void SkypeController::processRemindCall() {
  const auto manager = skypeManager();
  if (!manager) return;
  const auto calls = callList(false);
  if (!calls || calls->count() == 0) {
    if (m_nUIStatus == LCM_Volume_Page) {
      // The status must change first: processShowLCMMainScreen may call back into this method,
      // which would find the volume page again and never stop.
      setLCMUIStatus(LCM_MAIN);
      processShowLCMMainScreen();
    }
    return;
  }
  const auto skypeCalls = manager->getSkypeCallList();
  if (!skypeCalls) return;
  const auto all = calls->allCalls();
  const auto progressOf = [&](const std::shared_ptr<Call>& call) {
    const auto skypeCall = skypeCalls->getSkypeCallformAllCallList(call->callID());
    // A call Skype's list no longer has gets -1, the value processCallStatus also treats as no
    // progress.
    return skypeCall ? skypeCall->getStatus() : -1;
  };
  // Ringing first, then in progress, early media, on hold, routing.
  const std::vector<std::pair<int, int>> priorities{{kCallRinging, kCallRinging},
                                                    {kCallInProgress, kCallInProgress},
                                                    {kCallEarlyMedia, kCallEarlyMedia},
                                                    {kCallOnHold, kCallRemoteHold},
                                                    {kCallRouting, kCallRouting}};
  // Priority is the outer loop, so the order of the calls matters only within one priority: with
  // call 5 in progress and call 7 ringing after it, call 7 is reported. The hold pair is a range
  // from its low to its high value; the other pairs are single values.
  for (const auto& [low, high] : priorities) {
    for (const auto& call : all) {
      const int progress = progressOf(call);
      if (progress >= low && progress <= high) {
        manager->sendResponseToCaller(kResultCallProgress, progress, int64_t(call->callID()));
        return;
      }
    }
  }
}

// Counts the tracked calls that are routing, in early media, ringing or in progress. It gives 0
// without a manager or list. It belongs on the response thread, as asking a call for its status
// may wait for Skype.
int SkypeController::checkRemindCallStatus() {
  const auto calls = callList(false);
  if (!skypeManager() || !calls) return 0;
  int active = 0;
  for (const auto& call : calls->allCalls()) {
    const int status = call->status();
    active += status == kCallRouting || status == kCallEarlyMedia || status == kCallRinging || status == kCallInProgress;
  }
  return active;
}

// --- Skype's audio devices ---

void SkypeController::keepSkypeOnVirtualDevice(int direction, const std::string& device) {
  // Puts Skype back on the virtual devices when it reports another one, unless there is no virtual
  // device or m_stopSynchronizeTovaCAP is set.
  if (!virtualDevice || m_stopSynchronizeTovaCAP) return;
  const auto manager = _getSkypeManager();
  if (!manager) return;
  if (direction == 0) {
    const std::string& microphone = virtualDevice->getVirtualMicUid();
    // A report that already names the virtual microphone sends nothing, so the report that follows
    // our own change does not set off another command.
    if (device != microphone && !microphone.empty()) manager->setAudioInDevice(microphone);
  } else if (direction == 1) {
    const std::string& speaker = virtualDevice->getVirtualSpeakerUid();
    if (device != speaker && !speaker.empty()) manager->setAudioOutDevice(speaker);
  }
}

// --- the user and the lists ---

void SkypeController::processUserStatus(int status) {
  // Kept whatever the screen shows: the next incoming call reads it to choose between LED and
  // buzzer.
  m_currentUserInfo.m_currUserStatus = status;
  // The online-status list moves its check mark once Skype confirms the choice.
  if (m_nUIStatus == LCM_MENU_Setting_Status) checkSkypeStatusItemIdxandDrawItem(std::nullopt, kSelectBack);
}

// Any value but 0 means muted. The state is stored under every status, but the icon is drawn only
// on the call and in-call recording screens.
void SkypeController::processMuteStatusChange(int status) {
  m_MuteStatus = status != 0;
  switch (m_nUIStatus) {
    case LCM_CALL_INPROGRESS:
    case LCM_CALL_HOLD:
    case LCM_OPERATION_INPROGRESS_RECORDING:
    case LCM_OPERATION_INPROGRESS_RECORDING_PAUSE:
      screen().drawMuteIcon(hidInfos(), m_MuteStatus, m_isConf);
      break;
    default:
      break;
  }
}

void SkypeController::processCurrentUserFullNameChange(const std::string& name) {
  m_currentUserInfo.m_currUserFullName = withoutControlCharacters(name);
  if (m_nUIStatus == LCM_MAIN) drawUserName();
}

void SkypeController::processCurrentUserHandleChange(const std::string& handle) {
  m_currentUserInfo.m_currUserHandle = withoutControlCharacters(handle);
  // drawUserName prefers the full name, so a new handle changes the screen only while that name is
  // empty.
  if (m_nUIStatus == LCM_MAIN && m_currentUserInfo.m_currUserFullName.empty()) drawUserName();
}

void SkypeController::processQueryCountOfMissedCall(int count) {
  if (m_nUIStatus != LCM_MAIN) return;
  // The first count that arrives on the main screen only clears this flag and is not shown. Counts
  // that arrive on other screens return above and leave the flag set.
  if (m_FirstQueryMissedCall) {
    m_FirstQueryMissedCall = false;
    return;
  }
  // A negative count becomes 0 and, like 0, leaves the main screen in place; a count of 3 brings
  // up the missed-call screen.
  m_MissCallNumber = uint32_t(std::max(count, 0));
  if (m_MissCallNumber == 0) return;
  setLCMUIStatus(LCM_MISSEDCALL);
  screen().drawMissedCallByParameter(hidInfos(), int32_t(m_MissCallNumber), kCheckBack);
}

void SkypeController::processQueryBalance(const std::string& text, bool currency) {
  foundation::systemLog("%s", text.c_str());
  switch (m_nUIStatus) {
    case LCM_CALL_ROUTING:
    case LCM_CALL_INCOMING:
    case LCM_CALL_INPROGRESS:
    case LCM_CALL_LASTCALL:
    case LCM_CALL_HOLD:
      break;
    default:
      return;
  }
  if (m_CurrentCallType != kCallOutgoingPSTN) return;
  const std::string value = withoutControlCharacters(text);
  // Each response fills one place, the amount or the currency, and passes nullopt for the other.
  screen().drawSkypeoutCallStatusByParameter(hidInfos(), std::nullopt, currency ? std::nullopt : std::optional(value),
                                             currency ? std::optional(value) : std::nullopt, std::nullopt, kNoButtons,
                                             false, false);
}

// An open voicemail list is built again before it is drawn, as its items may have changed. The
// main screen only gets a new count, unplayed plus not downloaded: 2 and 1 show as 3. Other
// screens ignore the update.
void SkypeController::processVMListUpdate() {
  const auto manager = skypeManager();
  if (!manager) return;
  if (m_nUIStatus == LCM_MENU_VM_Item) {
    initArrayforVMItem();
    checkVMItemIdxandDrawItem(getResourceStringbyKey("LCM_VM"), kPlayBack);
  } else if (m_nUIStatus == LCM_MAIN) {
    screen().drawVMStatus(hidInfos(), int32_t(manager->getUnPlayedVMCount() + manager->getNotDownloadedVMCount()));
  }
}

void SkypeController::processCallTimeStamp(const foundation::Value& seconds) {
  // The answer may come after the user has left the call's detail page; it is then dropped.
  if (m_nUIStatus != LCM_MENU_Call_Detail) return;
  const SkypeDate date = unixTimestampToDATE(seconds.isString() ? seconds.stringValue() : std::string());
  char text[32];
  // Month before day, each padded to two digits: 7 March at 9:05 gives 03/07 09:05.
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", date.month, date.day, date.hour, date.minute);
  NSLCMScreen stamp(m_options.bundle);
  stamp.IinitWithEmptyScreen();
  stamp.AddLineTextby(text, 2, 0, 12, kAlignCenter, 0, false);
  stamp.drawToLCM(hidInfos());
}

// Rebuilds the contact list on the screen after contacts change, keeping to the list the user had
// open; with no contact list open it does nothing. Each helper refills the selection array, clears
// the handset's command queue and only then draws.
void SkypeController::processContactDeleteAdd() {
  if (m_nUIStatus != LCM_MENU_Contact_Item) return;
  const auto record = _getHidInfo();
  const auto clearQueue = [&] {
    if (record && record->hidCommand) record->hidCommand->clearHidCmd();
  };
  const auto showAllContacts = [&] {
    initArrayforAllContactListItem();
    clearQueue();
    checkContactItemIdxandDrawItem(getResourceStringbyKey("LCM_GROUP_ALL_CONTACTS"), kCallBack);
  };
  // A custom group (counted from 1) is made again; without a group list nothing is drawn.
  const auto showGroup = [&](uint32_t group) {
    const auto manager = skypeManager();
    const auto groups = manager ? manager->getContactGroupList() : nullptr;
    if (!groups) return;
    CustomLCMScreen::Text title;
    // Groups count from 1 but names from 0, so group 3 reads name 2. The group must be at least 1,
    // because 0 - 1 wraps round in uint32_t. If the name is missing the list is still drawn, with
    // an empty title.
    if (const auto name = groups->getGroupNamebyIndex(group - 1)) title = withoutControlCharacters(*name);
    initArrayforOtherGroupContactListItem(group);
    clearQueue();
    checkContactItemIdxandDrawItem(title, kCallBack);
  };
  // The list chosen in the group list stays: all contacts (its first row) or that group.
  if (m_contactListFromGroupList) {
    // Row 0 is all contacts and row 2 is custom group 2, so the row number serves directly as the
    // group number.
    if (pre_tempSelectArrayIndex > 0) showGroup(uint32_t(pre_tempSelectArrayIndex));
    else showAllContacts();
    return;
  }
  // Reached when the list was not opened from the group list: 0 stands for all contacts, 1 for
  // SkypeOut and 2 for a custom group.
  switch (m_QuickListFlag) {
    case 0:
      showAllContacts();
      break;
    case 1:
      // Has to run before the test below, which looks at the array it fills.
      initArrayforSkypeOutListItem();
      if (!tempSelectArray.empty()) {
        clearQueue();
        checkContactItemIdxandDrawItem(getResourceStringbyKey("LCM_GROUP_SKYPEOUT_CONTACTS"), kCallBack);
        break;
      }
      // An empty SkypeOut list gives way to the first custom group, as the contacts key's next
      // step would.
      ++m_QuickListIdx;
      // Records the step, so the next contact change goes to case 2 and redraws this group instead
      // of moving m_QuickListIdx on again.
      m_QuickListFlag = 2;
      showGroup(m_QuickListIdx);
      break;
    case 2:  // a custom group the contacts key stepped to
      showGroup(m_QuickListIdx);
      break;
    default:
      break;
  }
}

}  // namespace kite2
