// The Skype data model of the handset screens: the signed-in user, the contacts filed into five
// derived groups and the user's custom groups, the call history in four maps, the voicemails and
// the membership of conference calls; plus the registered screen managers that show them.
//
// It fills itself from the Skype client half a second after the client attaches, empties itself
// when the client goes away, keeps itself current from every text the client sends
// (skypeNotificationReceived) and carries the screens' commands to Skype (the actions).
//
// Threads: everything runs on the main thread except the call-history load, which runs on a
// thread of its own. The four call maps and the conference map each have a lock of their own
// (never two held at once); the call records lock themselves. The contacts, groups, voicemails
// and the registrations are main-thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controlcenter/screens/SkypeText.h"
#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/groupInfo.h"
#include "controlcenter/screens/vmInfo.h"
#include "platform/foundation/Thread.h"

namespace foundation {
class Timer;
}

namespace screens {

class ScreenManager;

// Custom groups by group ID.
using GroupMap = std::map<std::string, std::shared_ptr<groupInfo>>;
// Call IDs of one conference, the acting call first.
using CallIDList = std::vector<std::string>;

class SkypeController {
 public:
  // The process-wide instance, created empty on first use and never destroyed.
  static SkypeController* getInstance();

  // ---------------------------------------------------------------- registration
  // Appends the manager (no duplicate check) and gives it the root for the current state.
  void setScreenManager(std::shared_ptr<ScreenManager> manager);
  // Takes every registration of the manager out; it is sent nothing.
  void removeScreenManager(const ScreenManager* manager);
  const std::vector<std::shared_ptr<ScreenManager>>& screenManagers() const { return m_screenManagers; }

  // ---------------------------------------------------------------- attach state
  // The client attached: the whole load runs 0.5 s later on this thread's run loop.
  void skypeAttached();
  // The client went away: managers get the disconnected root, every container empties, a load
  // still pending is cancelled.
  void skypeDettached();
  bool isSkypeAttached() const { return m_skypeAttached; }
  bool isAttached() const { return m_skypeAttached; }
  // Sets the attach state without loading (tests of screens that only need the state).
  void setAttached(bool attached) { m_skypeAttached = attached; }

  // One text from the Skype client (a notification or an asynchronous reply); applied on the
  // main thread, handed over to it when it arrives on another.
  void skypeNotificationReceived(const std::string& text);
  // The last texts received, newest last (a short diagnostic record, at most 32).
  const std::vector<std::string>& receivedTexts() const { return m_texts; }

  // ---------------------------------------------------------------- loading
  // The whole load: protocol, current user, groups, contacts, voicemails; then attached, the
  // managers told, and the call history started on its own thread.
  void updateAllData();
  void updateCurrentUser();
  void updateGroups();
  void updateContacts();
  void updateVoicemails();
  // Reloads the call history; loads never overlap (a second waits for the first). The new maps
  // are built aside and take the old ones' place at the end, so readers never see them empty
  // and a call filed meanwhile (a status text) keeps what it was filed with.
  void updateCalls();
  // Waits for a call-history thread that is running (tests, shutdown).
  void waitForCallHistory();

  // The reply rule: the text after the first occurrence of the echo, less the one separating
  // character; absent when there is no reply or no echo in it.
  static Text valueAfter(const Text& reply, std::string_view echo);
  // A value split at every ", ".
  static std::vector<std::string> splitList(std::string_view value);

  // One record from Skype's answers to its queries; null when a query fails.
  static std::shared_ptr<callInfo> requestSingleCall(const std::string& callID);
  static std::shared_ptr<contactInfo> requestSingleUser(const std::string& handle);
  static std::shared_ptr<groupInfo> requestSingleGroup(const std::string& groupID);
  static std::shared_ptr<vmInfo> requestSingleVoicemail(const std::string& voicemailID);

  // ---------------------------------------------------------------- filing
  // Files the call in the call maps and its conference; any thread.
  void classifyCall(const std::shared_ptr<callInfo>& call);
  // The four call maps, as a history reload builds them before they take the model's place.
  struct CallMaps {
    CallMap calls, missed, received, dialed;
    std::vector<std::shared_ptr<callInfo>> order;  // every filing, in turn
    // Files the call by its type and status, replacing an older entry of its ID.
    void file(const std::shared_ptr<callInfo>& call);
  };
  // Files the contact in the contact map, one derived group and its custom groups; or drops it
  // (buddy status 0 or 1).
  void classifyContact(const std::shared_ptr<contactInfo>& contact);

  // The call IDs of the call's conference (a copy); absent when there is no list for it.
  std::optional<CallIDList> relatedConfCalls(const callInfo& call) const;
  void removeFromConfCalls(const callInfo& call);
  // Whether the call acts for its conference: the first of a non-empty list, or any call
  // outside a conference.
  bool isBehalfCallInConf(const callInfo& call) const;
  // The calls an action on this call's screen acts on: its conference list, or the call's own
  // ID when the list is absent or empty.
  CallIDList confCallsOrSelf(const callInfo& call) const;

  // ---------------------------------------------------------------- read operations
  std::shared_ptr<contactInfo> currentUser() const { return m_currentUser; }
  ContactMap contacts() const { return m_contacts; }
  std::vector<std::string> sortedContactHandles() const;
  GroupMap& customGroups() { return m_customGroups; }
  const std::shared_ptr<groupInfo>& offlineGroup() const { return m_offlineGroup; }
  const std::shared_ptr<groupInfo>& onlineGroup() const { return m_onlineGroup; }
  const std::shared_ptr<groupInfo>& skypeOutGroup() const { return m_skypeOutGroup; }
  const std::shared_ptr<groupInfo>& callForwardableGroup() const { return m_callForwardableGroup; }
  const std::shared_ptr<groupInfo>& pendingGroup() const { return m_pendingGroup; }
  CallMap calls() const;
  // One record of `calls` or `contacts`, looked up without copying the map; null when none.
  std::shared_ptr<callInfo> knownCall(const std::string& callID) const;
  std::shared_ptr<contactInfo> knownContact(const std::string& handle) const;
  CallMap missedCalls() const;
  CallMap dialedCalls() const;
  CallMap receivedCalls() const;
  std::vector<std::string> sortedCallIDs() const;
  std::vector<std::string> sortedMissedCallIDs() const;
  std::vector<std::string> sortedDialedCallIDs() const;
  std::vector<std::string> sortedReceivedCallIDs() const;
  VoicemailMap voicemails() const { return m_voicemails; }
  std::vector<std::string> sortedVoicemailIDs() const;

  // ---------------------------------------------------------------- actions
  // Each sends one command and does not read the reply.
  void callFor(const std::string& target);                 // "CALL %@"
  void answerFor(const std::string& callID);               // "SET CALL %@ STATUS INPROGRESS"
  void finishCall(const std::string& callID);              // "SET CALL %@ STATUS FINISHED"
  void holdCall(const std::string& callID);                // "SET CALL %@ STATUS ONHOLD"
  void resumeCall(const std::string& callID);              // "SET CALL %@ STATUS INPROGRESS"
  void playVoicemail(const std::string& voicemailID);      // "ALTER VOICEMAIL %@ STARTPLAYBACK"
  void finishPlayingVoicemail(const std::string& voicemailID);  // "ALTER VOICEMAIL %@ STOPPLAYBACK"
  // "SET USERSTATUS <keyword>" for the contact status codes 0 to 6; other codes send nothing.
  void setCurrentUserStauts(int32_t status);
  // The same actions for every call of the call's conference (confCallsOrSelf), in list order.
  void finishCallWithConference(const callInfo& call);
  void holdCallWithConference(const callInfo& call);
  void resumeCallWithConference(const callInfo& call);
  // The SkypeOut balance in currency units; 0.0 without an answer.
  double PSTNBalance();
  // The currency code of the balance; absent without an answer.
  Text PSTNBalanceCurrency();

  // ---------------------------------------------------------------- Skype traffic
  // Sends a command synchronously through the control center's Skype connection; the reply,
  // or none while Skype is not attached. Any thread.
  Text sendSkypeCommand(const std::string& command);
  // Where commands go instead (tests); an empty function restores the Skype connection.
  using CommandSender = std::function<Text(const std::string& command)>;
  void setCommandSender(CommandSender sender);

 private:
  SkypeController();
  void clearCallMaps();
  // Appends the call to its conference's list, unless it is there or in no conference.
  void addToConference(const callInfo& call);
  // Puts a reloaded history in the place of the call maps.
  void installCallMaps(CallMaps& loaded);
  void resetGroups();
  void scheduleCurrentUserRetry();
  std::shared_ptr<callInfo> recordOfCall(const std::string& callID);
  // Notification handling, one rule each.
  void applyNotification(const std::string& text);
  void onUserStatus(const std::string& text);
  void onOwnFullName(const std::string& text);
  void onContactProperty(const std::string& text);
  void onCallHistoryChanged();
  void onCallSeen(const std::string& text);
  void onConferenceCall(const std::string& text);
  void onCallDuration(const std::string& text);
  void onCallStatus(const std::string& text);
  void onVoicemailStatus(const std::string& text);
  void onVoicemailList(const std::string& text);

  std::vector<std::shared_ptr<ScreenManager>> m_screenManagers;
  std::shared_ptr<contactInfo> m_currentUser;
  ContactMap m_contacts;
  VoicemailMap m_voicemails;
  CallMap m_calls;
  mutable std::mutex m_callsLocker;
  CallMap m_missedCalls;
  mutable std::mutex m_missedCallsLocker;
  CallMap m_dialedCalls;
  mutable std::mutex m_dialedCallsLocker;
  CallMap m_receivedCalls;
  mutable std::mutex m_receivedCallsLocker;
  GroupMap m_customGroups;
  std::shared_ptr<groupInfo> m_offlineGroup;
  std::shared_ptr<groupInfo> m_onlineGroup;
  std::shared_ptr<groupInfo> m_skypeOutGroup;
  std::shared_ptr<groupInfo> m_callForwardableGroup;
  std::shared_ptr<groupInfo> m_pendingGroup;
  std::map<std::string, CallIDList> m_confCalls;
  mutable std::mutex m_confCallsLocker;
  bool m_skypeAttached = false;

  std::shared_ptr<foundation::Timer> m_loadTimer;         // the pending load, if any
  std::shared_ptr<foundation::Timer> m_currentUserTimer;  // the pending retry, if any
  std::mutex m_historyLoadLock;                           // one history load at a time
  // Held around every filing of a call, the end of a history reload and a detach's emptying,
  // so that a reload Skype outlived files nothing and misses nothing filed meanwhile. Taken
  // before any map lock.
  std::mutex m_filingLock;
  bool m_historyLoading = false;                          // guarded by m_filingLock
  std::vector<std::string> m_filedDuringLoad;             // guarded by m_filingLock
  std::atomic<uint64_t> m_attachGeneration{0};            // counts detaches
  foundation::Thread m_historyThread;
  std::vector<std::string> m_texts;
  mutable std::mutex m_senderLock;
  CommandSender m_sender;
};

}  // namespace screens
