// The console's Skype protocol layer, one per attached handset. The receiving half reads every
// notification the queue pumps in, keeps the process-wide contact, call history, group and
// voicemail models up to date, asks Skype for what they miss and reports what the controller
// must know as a numbered result (SkypeResult). The sending half wraps every command the
// console sends, and refreshes the models on worker threads of their own.
//
// The models are shared by every manager and guarded by one lock: each parser rule, and a
// worker's making and filling of a model, is one step for the others.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/HandsetSkypeLink.h"
#include "console/skype/ManagerThreads.h"
#include "console/skype/CallCollection.h"
#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeMessageSink.h"
#include "console/skype/SkypeVMList.h"
#include "console/skype/User.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"

namespace kite2 {

class SkypeMessageQueue;

// What the manager reports: the code, then the meaning of the status and the parameter.
enum SkypeResult : int32_t {
  kResultCallProgress = 0,       // call progress number; the call id (integer)
  kResultUserStatus = 3,         // the user's own online status number
  kResultContactsRemoved = 6,    // 0; the integer 2
  kResultMute = 8,               // 1 muted, 0 not
  kResultAudioDevice = 9,        // 0 input, 1 output; the device text
  kResultFullName = 10,          // 1; the user's full name
  kResultUserHandle = 11,        // 1; the user's handle
  kResultCallHistory = 12,       // 0: the call history is complete (or changed)
  kResultMissedCalls = 13,       // the number of missed calls
  kResultCallTimeStamp = 15,     // 0; the seconds since 1970 as text, or nothing
  kResultBalance = 16,           // 0; the SkypeOut balance text
  kResultBalanceCurrency = 17,   // 0; the currency text
  kResultVoicemails = 18,        // 1: the voicemail list is complete
  kResultContactChanged = 19,    // 0: a contact was added or deleted
  kResultCallDuration = 20,      // seconds of the call in progress
};

// The application controller reaches it as its handset's Skype link (HandsetSkypeLink).
class SkypeManager : public SkypeMessageSink, public HandsetSkypeLink {
 public:
  // ResponseCallback (HandsetSkypeLink) is called on the thread that produced the result: the
  // main thread for the parser, a worker's own for its results.
  static constexpr uint32_t kTimeout = 8;  // seconds, every blocking request

  // Refresh states of the call history, groups and voicemails.
  enum RefreshState : uint32_t { kNeverRefreshed = 0, kPropertiesOutstanding = 1, kComplete = 2 };

  // A new manager with a queue of its own. Call on the main thread.
  static std::shared_ptr<SkypeManager> createInstance();
  ~SkypeManager() override;

  // --- life cycle ------------------------------------------------------------------------------
  static std::shared_ptr<SkypeContacts> defaultContacts();
  static void freeDefaultContacts();
  // Drops the four process-wide models; the refresh states stay.
  void ClearAllData() override;
  void connect() override;
  // Detaches; blocking requests still waiting fail at once.
  void disconnect() override;
  void startTimerToCheckConnection() override;
  // Hands the text to the client now, through the process's Skype link (attached or not).
  void sendSkypeCommand(const std::string& text) override;
  std::shared_ptr<SkypeMessageQueue> getSkypeMessageQueue() const { return m_skypeMessageQueue; }

  // --- results ---------------------------------------------------------------------------------
  void registerSkypeResponseNotification(ResponseCallback callback, std::any refcon) override;
  void registerSkypeConnectedNotification(ConnectedCallback callback, std::any refcon) override;
  void sendResponseToCaller(int32_t result, int32_t status, const foundation::Value& param = {});
  void skypeConnected() override;
  // One notification (the parser). Main thread.
  void processResponse(const std::string& text) override;
  void processAPIStatusChange(uint32_t) override {}
  // Texts of the client were lost or come late: what the calls did meanwhile is asked again (a
  // worker of its own).
  void incomingTextsBehind() override;

  // --- sending ---------------------------------------------------------------------------------
  // Queued: leaves at a later pump step; dropped while not attached.
  void sendAsyncCommand(const std::string& text) override;
  // Blocking, 8 s: the answer after the prefix, or nothing. Worker threads only.
  std::optional<std::string> sendSyncCommand(const std::string& text, const std::string& desiredResult);

  void placeCall(const std::string& target);
  void setMute(bool mute);
  void muteStatus();
  void startChat(const std::optional<std::string>& handle);
  // The Skype client's keys (charKeyDown, nextTab, keyUp ... hangUp) are HandsetSkypeLink's.
  void audioInDevice();
  void audioOutDevice();
  void setAudioInDevice(const std::string& device) override;
  void setAudioOutDevice(const std::string& device) override;
  // The number, or -1 (nothing sent) outside 0-6.
  int32_t setCurrentUserStatus(int32_t status);
  // Blocking.
  int32_t currentUserStatus();
  int32_t connectionStatus();
  std::optional<std::string> currentUserHandle();
  std::string skypeOutBalance();  // "0" without an answer
  void joinCallToConference(uint32_t callID, uint32_t masterID);
  std::shared_ptr<CallCollection> getCallList(const std::string& search);
  std::shared_ptr<CallCollection> getCallList() { return getCallList("SEARCH CALLS"); }
  std::shared_ptr<CallCollection> getMissedCallList() { return getCallList("SEARCH MISSEDCALLS"); }
  std::shared_ptr<CallCollection> getActivedCallList() { return getCallList("SEARCH ACTIVECALLS"); }
  bool initContacts(const std::string& search);
  bool initSkypeContacts() { return initContacts("SEARCH FRIENDS"); }
  void removeSkypeContacts();

  // --- objects and models (nothing is sent) ------------------------------------------------------
  std::shared_ptr<CallCollection> createCallList();
  std::shared_ptr<Call> getCall(uint32_t callID);
  std::shared_ptr<User> getUser(const std::string& handle);
  std::shared_ptr<SkypeContacts> getContactList() const;
  std::shared_ptr<SkypeContactsGroup> getContactGroupList() const;
  std::shared_ptr<SkypeCallsList> getSkypeCallList() const;
  std::shared_ptr<SkypeVMList> getSkypeVMList() const;
  std::optional<std::string> getOnScreenName(const std::optional<std::string>& handle) const;
  int32_t getOnlineStatus(const std::optional<std::string>& handle) const;
  uint32_t getUnPlayedVMCount() const;
  uint32_t getNotDownloadedVMCount() const;
  uint32_t isUpdateCallsList() const;
  uint32_t isUpdateContactsList() const;

  // --- the Skype client application -----------------------------------------------------------
  void openSkype();
  void quitSkype();

  // --- list workers: each returns at once ---------------------------------------------------
  // A worker runs on a thread of its own. Each kind runs once at a time: asked for again while it
  // runs, it runs once more when it ends, for all that asked meanwhile (a client that sends texts
  // asking for refreshes faster than they run gets a few threads, not one per text).
  bool updateContacts() override;
  bool updateContactGroup() override;
  bool queryCountOfMissCalls() override;
  bool UpdateCallsList() override;
  bool UpdateVM() override;
  bool queryCallDateTimeByID(std::shared_ptr<SkypeCall> call);
  // Returns once every worker of this manager has ended (see HandsetSkypeLink). Not on a worker.
  void waitForWorkers() override;
  void cancelBlockingRequests() override;

 private:
  struct Result {
    int32_t code;
    int32_t status;
    foundation::Value param;
  };
  struct Callback {
    ResponseCallback response;
    ConnectedCallback connected;
    std::any refcon;
  };

  SkypeManager() = default;
  void report(const std::vector<Result>& results);
  // The parser's rules on one text, the models' lock held; results to report afterwards.
  void parse(const std::string& text, std::vector<Result>& results);
  void parseCallStatus(uint32_t callID, const std::string& status, std::vector<Result>& results);
  void parseCallDuration(uint32_t callID, int32_t seconds, std::vector<Result>& results);
  void sendCallPropertyRequests(uint32_t callID);
  enum WorkerKind : size_t {
    kContactsWorker,
    kGroupsWorker,
    kMissedCallsWorker,
    kHistoryWorker,
    kVoicemailWorker,
    kTimeStampWorker,
    kCallsWorker,
    kWorkerKinds
  };
  struct WorkerState {
    bool running = false;
    bool again = false;  // asked for while running: runs once more
  };
  // Runs the worker on a thread of its own holding this manager, or once more after the one of
  // its kind that runs.
  bool startWorker(WorkerKind kind, std::function<void(SkypeManager&)> work, const char* name);
  void _updateContactsProcess();
  void _updateContactGroupProcess();
  void _queryCountOfMissCallProcess();
  void _UpdateCallProcess();
  void _UpdateVMProcess();
  void _queryCallDateTimeByIDProcess(const SkypeCall& call);
  void _resynchronizeCallsProcess();

  std::shared_ptr<SkypeMessageQueue> m_skypeMessageQueue;
  // The list workers: joined by waitForWorkers, when a later one starts (those that ended) and
  // at the end.
  ManagerThreads m_workers;
  std::mutex m_workerLock;
  std::array<WorkerState, kWorkerKinds> m_workerStates;
  std::shared_ptr<SkypeCall> m_timeStampCall;  // the entry the time-stamp worker asks about next
  mutable std::mutex m_callbackLock;
  Callback m_skypeResponseNotification;
  Callback m_skypeConnectedNotification;

  // Guarded by the models' lock.
  uint32_t m_updateSkypeCallsList = kNeverRefreshed;
  uint32_t m_updateSkypeGroupList = kNeverRefreshed;
  uint32_t m_updateSkypeVMList = kNeverRefreshed;
  bool m_SkypeCallsListReady = false;
  uint32_t m_failinfoCallID = 0;
};

}  // namespace kite2
