// The list workers of SkypeManager: each asks Skype for one list with a blocking request on a
// thread of its own, updates its model in one step under the models' lock, and queues the
// property requests whose answers the parser files.
#include <set>
#include <utility>

#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeMessageQueue.h"
#include "console/skype/SkypeModels.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace kite2 {

using detail::ModelsGuard;
using detail::skypeModels;

// Keeps at most one thread per kind of list, however often a refresh is asked for. The worker
// bodies share one pattern: ask Skype without holding the models' lock, give up if no answer
// comes, change the model and collect ids under the lock, then send the property requests after
// releasing it. Waiting for Skype under that lock would stall the parser, which needs it to handle
// the texts that arrive before the answer. m_workerLock may be taken while the models' lock is
// held, as the parser does, so the models' lock must not be taken inside it.
bool SkypeManager::startWorker(WorkerKind kind, std::function<void(SkypeManager&)> work, const char* name) {
  {
    std::lock_guard<std::mutex> guard(m_workerLock);
    WorkerState& state = m_workerStates[kind];
    if (state.running) {
      // A flag, not a counter: five requests during one run lead to a single further round, which
      // starts after all of them and so covers them.
      state.again = true;
      return true;
    }
    state.running = true;
  }
  m_workers.start(
      std::static_pointer_cast<SkypeManager>(shared_from_this()),
      [kind, work = std::move(work)](SkypeManager& m) {
        for (;;) {
          work(m);
          std::lock_guard<std::mutex> guard(m.m_workerLock);
          WorkerState& state = m.m_workerStates[kind];
          // Testing the flag and clearing running happen under one lock. Otherwise a request
          // arriving between the two would set again on a worker about to end, and be lost.
          if (!std::exchange(state.again, false)) {
            state.running = false;
            return;
          }
        }
      },
      name);
  return true;
}

void SkypeManager::cancelBlockingRequests() { m_skypeMessageQueue->cancelBlockingRequests(); }

// Call cancelBlockingRequests first, or this waits until the pending requests time out. The caller
// must not hold the models' lock, which the workers need to finish.
void SkypeManager::waitForWorkers() { m_workers.joinAll(); }

bool SkypeManager::updateContacts() {
  return startWorker(kContactsWorker, [](SkypeManager& m) { m._updateContactsProcess(); }, "skype-contacts");
}

bool SkypeManager::updateContactGroup() {
  return startWorker(kGroupsWorker, [](SkypeManager& m) { m._updateContactGroupProcess(); }, "skype-groups");
}

bool SkypeManager::queryCountOfMissCalls() {
  return startWorker(kMissedCallsWorker, [](SkypeManager& m) { m._queryCountOfMissCallProcess(); }, "skype-missed");
}

bool SkypeManager::UpdateCallsList() {
  return startWorker(kHistoryWorker, [](SkypeManager& m) { m._UpdateCallProcess(); }, "skype-history");
}

bool SkypeManager::UpdateVM() {
  return startWorker(kVoicemailWorker, [](SkypeManager& m) { m._UpdateVMProcess(); }, "skype-voicemail");
}

// Asked for again while it runs, it asks about the entry asked for last.
bool SkypeManager::queryCallDateTimeByID(std::shared_ptr<SkypeCall> call) {
  if (!call) return false;
  {
    std::lock_guard<std::mutex> guard(m_workerLock);
    m_timeStampCall = std::move(call);
  }
  return startWorker(
      kTimeStampWorker,
      [](SkypeManager& m) {
        std::shared_ptr<SkypeCall> entry;
        {
          std::lock_guard<std::mutex> guard(m.m_workerLock);
          entry = std::move(m.m_timeStampCall);
        }
        // The entry is empty when a second request came before the first was taken: this round
        // then handled the newer call, and the extra round finds nothing left.
        if (entry) m._queryCallDateTimeByIDProcess(*entry);
      },
      "skype-timestamp");
}

void SkypeManager::incomingTextsBehind() {
  startWorker(kCallsWorker, [](SkypeManager& m) { m._resynchronizeCallsProcess(); }, "skype-calls");
}

void SkypeManager::_updateContactsProcess() {
  auto answer = sendSyncCommand("SEARCH FRIENDS", "USERS ");
  if (!answer) return;
  std::vector<std::string> handles;
  {
    auto& models = skypeModels();
    ModelsGuard guard(models.lock);
    const bool fresh = !models.g_contacts;
    if (fresh) {
      models.g_contacts = std::make_shared<SkypeContacts>();
      models.g_contacts->initUserHandleListFromString(*answer);
    } else {
      models.g_contacts->updateUserHandleListFromString(*answer);
    }
    for (const auto& list : {models.g_contacts->getSkypeUserList(), models.g_contacts->getSkypeOutUserList()}) {
      for (const auto& contact : list) {
        // A new list asks about all its contacts, a refresh just about those still without a full
        // name.
        if (fresh || !contact->getFullName()) handles.push_back(contact->getHandle().value_or(""));
      }
    }
  }
  for (const std::string& handle : handles) {
    sendAsyncCommand("GET USER " + handle + " DISPLAYNAME");
    sendAsyncCommand("GET USER " + handle + " ONLINESTATUS");
  }
}

void SkypeManager::_updateContactGroupProcess() {
  auto answer = sendSyncCommand("SEARCH GROUPS CUSTOM", "GROUPS ");
  if (!answer) return;
  std::vector<uint32_t> ids;
  {
    auto& models = skypeModels();
    ModelsGuard guard(models.lock);
    const bool fresh = !models.m_SkypeGroupList;
    if (fresh) models.m_SkypeGroupList = std::make_shared<SkypeContactsGroup>();
    m_updateSkypeGroupList = kPropertiesOutstanding;
    auto& groups = *models.m_SkypeGroupList;
    if (fresh) groups.pharseGroupIDandQueryinfo(*answer);
    else groups.pharseGroupIDandQueryinfoforUpdate(*answer);
    for (size_t i = 0; i < groups.getGroupListCount(); ++i) {
      // Ids are copied out under the lock because indexes do not outlast it: the parser may delete
      // a group as soon as it is released.
      if (fresh || !groups.getGroupNamebyIndex(i)) ids.push_back(groups.getGroupIDbyIndex(i));
    }
  }
  for (uint32_t id : ids) {
    sendAsyncCommand("GET GROUP " + std::to_string(id) + " DISPLAYNAME");
    sendAsyncCommand("GET GROUP " + std::to_string(id) + " USERS");
  }
}

void SkypeManager::_queryCountOfMissCallProcess() {
  auto answer = sendSyncCommand("SEARCH MISSEDCALLS", "CALLS ");
  if (!answer) return;
  int32_t count = 0;
  if (!answer->empty()) {
    count = 1;
    // Counts separators, starting from one: "101, 102, 103" holds two and gives 3. An empty answer
    // means no missed calls and is reported as 0.
    for (size_t at = answer->find(", "); at != std::string::npos; at = answer->find(", ", at + 2)) ++count;
  }
  sendResponseToCaller(kResultMissedCalls, count);
}

void SkypeManager::_UpdateCallProcess() {
  auto answer = sendSyncCommand("SEARCH CALLS", "CALLS ");
  auto& models = skypeModels();
  {
    ModelsGuard guard(models.lock);
    // Cleared even when the request failed, so that the parser needs two new statuses in a row
    // before it asks for a call's properties again.
    m_failinfoCallID = 0;
  }
  if (!answer) return;
  std::vector<uint32_t> ids;
  bool complete = false;
  {
    ModelsGuard guard(models.lock);
    if (!models.m_SkypeCallsList) {
      models.m_SkypeCallsList = std::make_shared<SkypeCallsList>();
      m_updateSkypeCallsList = kComplete;
      models.m_SkypeCallsList->pharseCallIdandQueryinfo(*answer);
      for (const auto& call : models.m_SkypeCallsList->getAllCallArray()) ids.push_back(call->getCallID());
    } else {
      m_SkypeCallsListReady = true;
      if (models.m_SkypeCallsList->pharseCallIdandQueryinfoforUpdate(*answer) != 0) m_updateSkypeCallsList = kComplete;
      for (const auto& call : models.m_SkypeCallsList->getAllCallArray()) {
        if (!call->getHandle()) ids.push_back(call->getCallID());
      }
      // With nothing missing, no further answer would trigger the report, so the worker sends it
      // itself below. Otherwise the parser reports the history once the list is complete.
      complete = ids.empty() && m_updateSkypeCallsList == kComplete;
    }
    // Set before the lock is released and the requests are sent: an answer parsed while the state
    // was still kComplete would skip the completeness check.
    if (!ids.empty()) m_updateSkypeCallsList = kPropertiesOutstanding;
  }
  for (uint32_t id : ids) sendCallPropertyRequests(id);
  if (complete) sendResponseToCaller(kResultCallHistory, 0);
}

void SkypeManager::_UpdateVMProcess() {
  auto answer = sendSyncCommand("SEARCH VOICEMAILS", "VOICEMAILS ");
  if (!answer) return;
  std::vector<uint32_t> ids;
  {
    auto& models = skypeModels();
    ModelsGuard guard(models.lock);
    const bool fresh = !models.m_SkypeVMList;
    if (fresh) {
      models.m_SkypeVMList = std::make_shared<SkypeVMList>();
      m_updateSkypeVMList = kComplete;
      models.m_SkypeVMList->pharseVMIDandQueryinfo(*answer);
    } else {
      m_updateSkypeVMList = kPropertiesOutstanding;
      models.m_SkypeVMList->pharseGroupIDandQueryinfoforUpdate(*answer);
    }
    for (const auto& vm : models.m_SkypeVMList->getVMList()) {
      if (fresh || !vm->getHandle()) ids.push_back(vm->getVMID());
    }
    // A first list without entries stays kComplete, since no property answers will come for it.
    if (fresh && !ids.empty()) m_updateSkypeVMList = kPropertiesOutstanding;
  }
  for (uint32_t id : ids) {
    sendAsyncCommand("GET VOICEMAIL " + std::to_string(id) + " PARTNER_HANDLE");
    sendAsyncCommand("GET VOICEMAIL " + std::to_string(id) + " STATUS");
  }
}

void SkypeManager::_queryCallDateTimeByIDProcess(const SkypeCall& call) {
  const std::string id = std::to_string(call.getCallID());
  // The id is part of the expected beginning, so a timestamp text for another call is not taken as
  // the answer.
  auto answer = sendSyncCommand("GET CALL " + id + " TIMESTAMP", "CALL " + id + " TIMESTAMP ");
  if (!answer) return;
  sendResponseToCaller(kResultCallTimeStamp, 0, answer->empty() ? foundation::Value() : foundation::Value(*answer));
}

// A call's texts may be among those lost or still waiting: every call that Skype has under way, and
// every one the history still takes for under way, is asked for its status. The answers go ahead of
// the texts that wait, and the parser takes them as it takes any status text (a call the history
// lacks brings a history refresh).
void SkypeManager::_resynchronizeCallsProcess() {
  // A set, because a call may be both active and in the history, and is then asked about once.
  std::set<uint32_t> ids;
  if (auto active = getActivedCallList()) {
    for (const auto& call : active->allCalls()) ids.insert(call->callID());
  }
  {
    auto& models = skypeModels();
    ModelsGuard guard(models.lock);
    if (models.m_SkypeCallsList) {
      for (const auto& call : models.m_SkypeCallsList->getAllCallArray()) {
        const int32_t status = call->getStatus();
        // Takes the states from routing to remote hold but leaves out kCallFailed, since a failed
        // call is no longer under way.
        if (status >= kCallRouting && status <= kCallRemoteHold && status != kCallFailed) ids.insert(call->getCallID());
      }
    }
  }
  for (uint32_t id : ids) sendAsyncCommand("GET CALL " + std::to_string(id) + " STATUS");
}

}  // namespace kite2
