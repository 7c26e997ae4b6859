// The call keys (pick up or answer, hang up, hold, a digit during a call) and the function keys.
// A call key asks Skype for its calls' states, which waits for the answers: it runs on a thread of
// its own, tracked and joined when the handset goes and at quit.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/UserProfile.h"
#include "console/skype/CallCollection.h"
#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"

#include <cstdio>

namespace kite2 {

using namespace controller;

// With no Skype manager, no thread starts and the key is silently dropped. The work handed in here
// captures a bare `this`, so the controller has to outlive each thread it starts; joinKeyThreads
// waits for them.
void SkypeController::startKeyThread(std::function<void(SkypeManager&)> work, const char* name) {
  if (auto manager = skypeManager()) m_keyThreads.start(std::move(manager), std::move(work), name);
}

void SkypeController::joinKeyThreads() { m_keyThreads.joinAll(); }

namespace {

// The format has to hold exactly one %u. The longest command built from it, "ALTER CALL 4294967295
// HANGUP", is 28 characters, well inside the buffer; snprintf would cut anything longer than 63
// and still end it with a null.
std::string callCommand(const char* format, uint32_t callID) {
  char text[64];
  std::snprintf(text, sizeof text, format, callID);
  return text;
}

// The command for each of the calls that belongs to the conference, in order.
void sendToConference(SkypeManager& manager, const SkypeCallsList& skypeCalls,
                      const std::vector<std::shared_ptr<Call>>& calls, int32_t confID, const char* format) {
  for (const auto& call : calls) {
    // The list may have no record for a call; such a call is passed over, as is one of another
    // conference.
    const auto record = skypeCalls.getSkypeCallformAllCallList(call->callID());
    if (record && record->getConfID() == confID) manager.sendAsyncCommand(callCommand(format, record->getCallID()));
  }
}

}  // namespace

void SkypeController::holdKeyProcess() {
  startKeyThread([this](SkypeManager& m) { processHoldKey(m); }, "kite2 hold");
}

// Works as a toggle over the whole set of calls. While at least one is in progress, those in
// progress are put on hold and nothing is resumed; only when none is in progress does a held call
// come back. With one call active and one held, the first press leaves both held and the next
// resumes the last one in the list.
void SkypeController::processHoldKey(SkypeManager& manager) {
  const auto calls = callList(false);
  if (!calls) return;
  std::vector<std::shared_ptr<Call>> active, held;
  for (const auto& call : calls->allCalls()) {
    const int status = call->status();
    // Calls in other states, such as ringing ones, go into neither list and are not touched by
    // this key.
    if (status == kCallInProgress) active.push_back(call);
    else if (status == kCallLocalHold) held.push_back(call);
  }
  if (!active.empty()) {
    for (const auto& call : active) manager.sendAsyncCommand(callCommand("ALTER CALL %u HOLD", call->callID()));
    return;
  }
  if (held.empty()) return;
  const auto skypeCalls = manager.getSkypeCallList();
  const auto record = skypeCalls ? skypeCalls->getSkypeCallformAllCallList(held.back()->callID()) : nullptr;
  if (record && record->getConfID() > 0) {
    // Every held call of that conference comes back.
    sendToConference(manager, *skypeCalls, held, record->getConfID(), "ALTER CALL %u RESUME");
    return;
  }
  // Reached for a call outside a conference, and also when Skype's list has no record of it: the
  // call's own ID is enough to resume it alone.
  manager.sendAsyncCommand(callCommand("ALTER CALL %u RESUME", held.back()->callID()));
}

void SkypeController::processOnHookKey(SkypeManager& manager) {
  const auto calls = callList(false);
  std::vector<std::shared_ptr<Call>> live;
  if (calls) {
    for (const auto& call : calls->allCalls()) {
      const int status = call->status();
      // A held call does not count as live. If held calls are all there is, the key takes the same
      // path as with no calls.
      if (status == kCallUnplaced || status == kCallRouting || status == kCallRinging || status == kCallInProgress)
        live.push_back(call);
    }
  }
  // A missing call list also ends up here, so the key still hangs up through the manager when the
  // states could not be had.
  if (live.empty()) {
    manager.btnReleasedNo();
    manager.hangUp();
    return;
  }
  const auto skypeCalls = manager.getSkypeCallList();
  const auto record = skypeCalls ? skypeCalls->getSkypeCallformAllCallList(live.back()->callID()) : nullptr;
  // Unlike the hold key, this one sends nothing without a record: it cannot tell whether the call
  // belongs to a conference that should end as a whole.
  if (!record) return;
  if (record->getConfID() > 0) {
    sendToConference(manager, *skypeCalls, live, record->getConfID(), "ALTER CALL %u HANGUP");
    return;
  }
  manager.sendAsyncCommand(callCommand("ALTER CALL %u HANGUP", live.back()->callID()));
}

// Three outcomes: with no active and no incoming ringing call the manager picks up; with a ringing
// one the last in the list is answered; with active calls alone nothing happens.
void SkypeController::processOffHookKey(SkypeManager& manager) {
  const auto calls = callList(false);
  std::vector<std::shared_ptr<Call>> active, ringing;
  if (calls) {
    for (const auto& call : calls->allCalls()) {
      const int status = call->status();
      if (status == kCallInProgress) {
        active.push_back(call);
      } else if (status == kCallRinging) {
        // A call ringing at the far end has the same status, so the type is needed to keep an
        // outgoing call from being "answered".
        const int type = call->type();
        if (type == kCallIncomingPSTN || type == kCallIncomingP2P) ringing.push_back(call);
      }
    }
  }
  if (active.empty() && ringing.empty()) {
    manager.pickUp();
  } else if (!ringing.empty()) {
    // The active calls are put on hold first, so that the ANSWER command follows their HOLD
    // commands.
    for (const auto& call : active) manager.sendAsyncCommand(callCommand("ALTER CALL %u HOLD", call->callID()));
    manager.sendAsyncCommand(callCommand("ALTER CALL %u ANSWER", ringing.back()->callID()));
  }
}

void SkypeController::processDigitKeys(SkypeManager&, char digit) {
  const auto calls = callList(false);
  if (!calls) return;
  for (const auto& call : calls->allCalls()) {
    // Only the first call in progress gets the tone; the digit is dropped when there is none.
    if (call->status() == kCallInProgress) {
      call->keyTone(digit);
      return;
    }
  }
}

void SkypeController::_functionKeyProcess(uint8_t key) {
  // Stays at -1 without a profile or for a key that is none of the three; the switch then does
  // nothing and only the click sounds.
  int action = -1;
  if (m_profile) {
    if (key == kKeyF1) action = m_profile->f1KeyAction();
    else if (key == kKeyF2) action = m_profile->f2KeyAction();
    else if (key == kKeyF3) action = m_profile->f3KeyAction();
  }
  const auto manager = skypeManager();
  switch (action) {
    case 0:
      if (manager) _RedialKeyProcess(*manager);
      break;
    case 1:
      holdKeyProcess();
      break;
    case 2:
      return functionKeyNextRingStyle();
    case 3:
      if (manager) _switchUserStatus(m_currentUserInfo.m_currUserStatus, *manager);
      break;
    case 4:
      functionKeyChat();
      break;
    default:
      break;
  }
  // The function keys have no click of their own: every action but the ring style's sounds this.
  playDTMF('1');
}

void SkypeController::_RedialKeyProcess(SkypeManager& manager) {
  if (m_profile && m_profile->redialHandle()) manager.sendAsyncCommand("CALL " + *m_profile->redialHandle());
}

// Each press moves one step along the cycle 1, 3, 4, 6, 5, 2 and back to 1. A status outside the
// cycle also leads to 1, because `next` starts there.
void SkypeController::_switchUserStatus(int status, SkypeManager& manager) {
  manager.sendAsyncCommand("FOCUS");
  int next = 1;  // ONLINE
  switch (status) {
    case 1: next = 3; break;  // ONLINE -> AWAY
    case 3: next = 4; break;  // AWAY -> NA
    case 4: next = 6; break;  // NA -> INVISIBLE
    case 6: next = 5; break;  // INVISIBLE -> DND
    case 5: next = 2; break;  // DND -> SKYPEME
    default: break;
  }
  manager.setCurrentUserStatus(next);
}

}  // namespace kite2
