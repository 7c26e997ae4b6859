// The Skype data model of the handset screens: the signed-in user, the contacts filed into five
// derived groups and the user's custom groups, the call history in four maps, the voicemails and
// the membership of conference calls; plus the registered screen managers that show them.
//
// It fills itself from the Skype client half a second after the client attaches, empties itself
// when the client goes away, keeps itself current from every text the client sends
// (skypeNotificationReceived) and carries the screens' commands to Skype (the actions).
//
// Nothing here waits for Skype: every query returns at once and its answer is taken up when it
// arrives, on the main thread, in the steps of a sequence (InTurn) that keeps the queries and
// their effects in order. The load, each history reload, the handling of each text (one text
// after another) and each mute toggle are such sequences. A detach abandons the sequences under
// way: what they learn afterwards is not filed.
//
// Threads: everything runs on the main thread. The four call maps and the conference map each
// have a lock of their own (never two held at once); the call records lock themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controlcenter/screens/InTurn.h"
#include "controlcenter/screens/SkypeText.h"
#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/groupInfo.h"
#include "controlcenter/screens/vmInfo.h"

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
  // main thread, handed over to it when it arrives on another. Texts are applied in the order
  // they came: one whose rule must first ask Skype about a record holds the later ones back.
  void skypeNotificationReceived(const std::string& text);
  // The last texts received, newest last (a short diagnostic record, at most 32).
  const std::vector<std::string>& receivedTexts() const { return m_texts; }

  // ---------------------------------------------------------------- loading
  // Each loader calls `done` once it has filed what it learnt (a loader abandoned by a detach
  // never does).
  using Done = std::function<void()>;
  // The whole load: protocol, current user, groups, contacts, voicemails; then attached, the
  // managers told, and the call history loaded.
  void updateAllData();
  void updateCurrentUser(Done done = {});
  void updateGroups(Done done = {});
  void updateContacts(Done done = {});
  void updateVoicemails(Done done = {});
  // Reloads the call history; reloads never overlap (a second starts when the first is done).
  // The new maps are built aside and take the old ones' place at the end, so readers never see
  // them empty and a call filed meanwhile (a status text) keeps what it was filed with.
  void updateCalls(Done done = {});

  // The reply rule: the text after the first occurrence of the echo, less the one separating
  // character; absent when there is no reply or no echo in it.
  static Text valueAfter(const Text& reply, std::string_view echo);
  // A value split at every ", ".
  static std::vector<std::string> splitList(std::string_view value);

  // One record from Skype's answers to its queries, asked one after another; null when a query
  // fails (the later ones are not sent). The record goes to `done` once the last answer is in.
  template <class Record>
  using RecordHandler = std::function<void(std::shared_ptr<Record> record)>;
  static void requestSingleCall(const std::string& callID, RecordHandler<callInfo> done);
  static void requestSingleUser(const std::string& handle, RecordHandler<contactInfo> done);
  static void requestSingleGroup(const std::string& groupID, RecordHandler<groupInfo> done);
  static void requestSingleVoicemail(const std::string& voicemailID, RecordHandler<vmInfo> done);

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
  // The SkypeOut balance in currency units as Skype last gave it; 0.0 without an answer.
  // Asking for it asks Skype again (one question at a time): an answer that differs from what
  // was shown redraws every manager's screen.
  double PSTNBalance();
  // The currency code of the balance as Skype last gave it; absent without an answer.
  Text PSTNBalanceCurrency();
  // Toggles Skype's microphone mute: asks Skype whether it is muted, then sets the other state.
  // A toggle asks only once the one before has set its state, so quick presses all count.
  void toggleMute();

  // ---------------------------------------------------------------- Skype traffic
  using ReplyHandler = std::function<void(const Text& reply)>;
  // Sends a command through the control center's Skype connection and returns at once; `then`,
  // when given, gets the reply (none while Skype is not attached) on the main thread, unless the
  // model has gone by then. Without `then` the reply is dropped. Main thread.
  void sendSkypeCommand(const std::string& command, ReplyHandler then = {});
  // Where commands go instead (tests). A CommandSender answers each command at once; a
  // DeferredSender answers whenever it likes through the handler. An empty one restores the
  // Skype connection.
  using CommandSender = std::function<Text(const std::string& command)>;
  using DeferredSender = std::function<void(const std::string& command, ReplyHandler then)>;
  void setCommandSender(CommandSender sender);
  void setCommandSender(DeferredSender sender);

 private:
  SkypeController();
  void clearCallMaps();
  // Appends the call to its conference's list, unless it is there or in no conference.
  void addToConference(const callInfo& call);
  // Puts a reloaded history in the place of the call maps.
  void installCallMaps(CallMaps& loaded);
  void resetGroups();
  void scheduleCurrentUserRetry();
  void reloadCalls(Done done);
  // Whether Skype has not gone away since `generation` was read (m_attachGeneration).
  bool stillAttached(uint64_t generation) const { return generation == m_attachGeneration; }
  // The record of `m_calls` for the call, else the one Skype gives; to `done`, null when none.
  void recordOfCall(const std::string& callID, RecordHandler<callInfo> done);
  // Notification handling, one rule each; each calls `done` when it has finished.
  void applyNotification(const std::string& text, Done done);
  void onUserStatus(const std::string& text);
  void onOwnFullName(const std::string& text);
  void onContactProperty(const std::string& text, Done done);
  void onCallHistoryChanged();
  void onCallSeen(const std::string& text, Done done);
  void onConferenceCall(const std::string& text, Done done);
  void onCallDuration(const std::string& text, Done done);
  void onCallStatus(const std::string& text, Done done);
  void onVoicemailStatus(const std::string& text, Done done);
  void onVoicemailList(const std::string& text, Done done);
  // Each rule, once it holds its record.
  void applyContactProperty(const std::shared_ptr<contactInfo>& contact, const std::string& property,
                            const std::string& value);
  void applyCallDuration(const std::shared_ptr<callInfo>& call, const std::string& id, int32_t duration);
  void applyCallStatus(const std::shared_ptr<callInfo>& call, const std::string& id, int32_t status);
  void applyVoicemailStatus(std::shared_ptr<vmInfo> voicemail, const std::string& id, int32_t notified);
  // The sequences under way start afresh (a detach).
  void abandonSequences();
  // Asks Skype for the balance and its currency, unless a question is out.
  void askForBalance();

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
  // Held around every filing of a call, the end of a history reload and a detach's emptying,
  // so that a reload Skype outlived files nothing and misses nothing filed meanwhile. Taken
  // before any map lock.
  std::mutex m_filingLock;
  bool m_historyLoading = false;                          // guarded by m_filingLock
  std::vector<std::string> m_filedDuringLoad;             // guarded by m_filingLock
  uint64_t m_attachGeneration = 0;                        // counts detaches
  std::shared_ptr<InTurn> m_textsInTurn;                  // Skype's texts, one after another
  std::shared_ptr<InTurn> m_reloadsInTurn;                // history reloads, one after another
  std::shared_ptr<InTurn> m_mutesInTurn;                  // mute toggles, one after another
  Text m_balance;                                         // as Skype last gave them
  Text m_balanceCurrency;
  bool m_balanceAsked = false;                            // a question is out
  std::vector<std::string> m_texts;
  mutable std::mutex m_senderLock;
  DeferredSender m_sender;
  // Answers handed to the main thread hold this weakly: one that comes after the model is gone
  // (a test program's reset) is dropped.
  std::shared_ptr<SkypeController*> m_self = std::make_shared<SkypeController*>(this);
};

}  // namespace screens
