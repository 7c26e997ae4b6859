// The control center's one client of the Skype client: attaches, sends commands, interprets the
// texts that come back, mirrors Skype's state and hands every text on to the call monitor, the
// contact list model and the screens' data model.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROCallMonitor.h"
#include "controlcenter/core/KROSkypeUserList.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"

namespace kro {

class KROSkypeController : public skypeapi::SkypeAPIDelegate {
 public:
  // Virtual key codes of sendVKey beyond the keyboard's: Yes, No, "*", "#", "+".
  enum : int32_t { kVKeyYes = 127, kVKeyNo = 128, kVKeyStar = 129, kVKeyHash = 130, kVKeyPlus = 131 };

  KROSkypeController();
  // Stops the user probes still running and waits for them: a probe uses this object.
  ~KROSkypeController() override;

  // SkypeAPIDelegate
  std::string clientApplicationName() override;
  void skypeAttachResponse(uint32_t responseCode) override;
  void skypeNotificationReceived(const std::string& text) override;
  void skypeBecameAvailable() override;
  void skypeBecameUnavailable() override;

  using ReplyHandler = std::function<void(const std::optional<std::string>& reply)>;

  void connect();
  void sendMessage(const std::string& command) { sendMessageAsync(command); }
  // Sends without waiting; the reply is interpreted later on the main thread, as a notification
  // is (processIncomingMessage), but not posted as one.
  void sendMessageAsync(const std::string& command);
  // Sends without waiting; the reply goes to `done` alone, on the main thread, uninterpreted: none
  // when none came or nothing was sent (Skype not attached), also then never before this returns.
  // An empty `done` drops the reply. Nothing here waits for Skype, so a client that hangs holds up
  // no thread.
  void sendMessageForReply(const std::string& command, ReplyHandler done);
  void processIncomingMessage(const std::string& text);

  std::string audioInDeviceUID() const { return m_AudioInDeviceUID; }
  std::string audioOutDeviceUID() const { return m_AudioOutDeviceUID; }
  void setAudioInByUID(const std::optional<std::string>& uid);
  void setAudioOutByUID(const std::optional<std::string>& uid);
  std::string currentUserHandle() const { return m_CurrentUserHandle; }
  // The contact records by handle (the contact list model's list).
  const KROSkypeUserList::List& userList() const { return m_UserList->list(); }
  bool isSkypeMute() const { return m_IsSkypeMute; }
  bool isAvailable() const { return m_isAvailable; }
  std::vector<std::string> inProgressPartners() const { return m_CallMonitor->inProgressPartners(); }
  const std::optional<std::string>& skypeVersionString() const { return m_SkypeVersionString; }
  const std::optional<std::vector<std::string>>& skypeVersion() const { return m_SkypeVersion; }
  const std::optional<std::string>& currentUserStatus() const { return m_CurrentUserStatus; }
  KROCallMonitor* callMonitor() const { return m_CallMonitor.get(); }

  void updateMuteStat();
  void toggleMute();
  bool switchStatus();
  bool redial();
  bool offHookLastestIncomingCall() { return m_CallMonitor->offHookLastestIncomingCall(); }
  bool onHookLastestCall() { return m_CallMonitor->onHookLastestCall(); }
  bool holdInprogressCall() { return m_CallMonitor->holdInprogressCall(); }
  bool unholdLatestCall() { return m_CallMonitor->unholdLatestCall(); }

  bool isAnyCallHolding() const { return m_CallMonitor->checkForCallStatusExisting(6, 0xFFFF); }
  bool isAnyCallRinging() const { return m_CallMonitor->checkForCallStatusExisting(4, 0xFFFF); }
  bool isAnyIncomingCallRinging() const { return m_CallMonitor->checkForCallStatusExisting(4, 5); }
  bool isAnyOutgoingCallRinging() const { return m_CallMonitor->checkForCallStatusExisting(4, 10); }
  bool isAnyCallInProgress() const { return m_CallMonitor->isAnyCallInProgress(); }

  void activateSkype();
  void hideSkype();
  bool isFrontMost();
  void sendVKey(int32_t keyCode);

  // The script texts run against the Skype client.
  static std::string keyCodeScript(int32_t keyCode);
  static std::string keystrokeScript(char key);

 private:
  void updateInfo();
  void prepareInfo();
  void handleAsyncSkypeMessage(const std::string& reply);
  // A notification or an asynchronous reply, interpreted in turn (processIncomingMessage) and a
  // notification then posted; none given: the texts waiting go on.
  void takeIncoming(const std::string& text, bool notification);
  void takeIncoming();
  void probeUserInfo(const std::vector<std::string>& handles);
  // Posts a local notification on the main thread, wherever the caller runs.
  void postOnMainThread(const std::string& name, std::optional<std::string> text = std::nullopt);
  // The unavailable-Skype rule shared by both send paths: false when nothing may be sent.
  bool mayAndCanSend();
  // Both send paths: false when nothing was sent; otherwise `done`, when given, gets the reply on
  // the main thread, unless this object has gone by then.
  bool send(const std::string& command, ReplyHandler done);

  std::atomic<bool> m_isAvailable{false};  // cleared by sends on other threads too
  std::string m_AudioInDeviceUID;
  std::string m_AudioOutDeviceUID;
  std::unique_ptr<KROCallMonitor> m_CallMonitor;
  std::optional<std::vector<std::string>> m_SkypeVersion;
  std::optional<std::string> m_SkypeVersionString;
  bool m_IsSkypeMute = false;
  std::string m_CurrentUserHandle;
  std::unique_ptr<KROSkypeUserList> m_UserList;
  std::optional<std::string> m_CurrentUserStatus;

  std::shared_ptr<foundation::Timer> m_UpdateTimer;

  // Texts from Skype not interpreted yet, in the order they came (main thread).
  struct Incoming {
    std::string text;
    bool notification;  // posted as "SkypeIncomingMessage" once interpreted
  };
  std::deque<Incoming> m_Incoming;
  bool m_WaitingForCallMonitor = false;  // the first waits for Skype's answers about its call

  // The user probes running on their threads; destruction stops them between two queries.
  struct Probes {
    std::mutex lock;
    foundation::Condition changed;
    bool stopping = false;
    int running = 0;
  };
  Probes m_Probes;
  // Replies handed to the main thread hold this weakly: one that comes due after the object is
  // gone is dropped.
  std::shared_ptr<KROSkypeController*> m_Self = std::make_shared<KROSkypeController*>(this);
};

}  // namespace kro
