#include "controlcenter/core/KROSkypeController.h"

#include <filesystem>
#include <string_view>

#include "controlcenter/core/KROAppleScript.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROLog.h"
#include "controlcenter/core/SkypeWords.h"
#include "controlcenter/screens/SkypeText.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Thread.h"

namespace kro {

using skypetext::beginsWith;
using skypetext::split;

namespace {

constexpr auto kUpdateInterval = foundation::seconds(2.0);
constexpr auto kProbeSpacing = foundation::seconds(0.020);
constexpr std::string_view kScriptBreakingVersion = "5.0.0.7994";

// The name every command sent is posted under (once per key press that speaks to Skype).
const std::string& incomingMessageName() {
  static const std::string name = "SkypeIncomingMessage";
  return name;
}

// The two scripts that bring an application forward: reopened, then activated.
struct ReopenActivate {
  explicit ReopenActivate(const char* application)
      : reopen(std::string("reopen application \"") + application + "\""),
        activate(std::string("activate application \"") + application + "\"") {}
  std::string reopen, activate;
};

// Brings the Skype client (or its regional edition) forward. The Skype key and the digits do it
// on every press, so each edition's texts are made once.
void reopenActivateScripts(bool regionalEdition) {
  static const ReopenActivate skype("Skype"), regional("Nuvoma-Skype");
  const ReopenActivate& scripts = regionalEdition ? regional : skype;
  KROAppleScript::sendAppleScript(scripts.reopen);
  KROAppleScript::sendAppleScript(scripts.activate);
}

bool applicationInstalled(const std::string& storedPath) {
  try {
    return std::filesystem::exists(foundation::Paths::map(storedPath));
  } catch (const foundation::PathError&) {
    return false;  // no root to look in: nothing is installed
  }
}

foundation::RunLoop& mainRunLoop() {
  if (auto* controlCenter = KROControlCenter::defaultControlCenter()) {
    if (auto* loop = controlCenter->mainRunLoop()) return *loop;
  }
  return foundation::RunLoop::main();
}

}  // namespace

KROSkypeController::KROSkypeController() {
  m_isAvailable = false;
  m_AudioInDeviceUID.clear();
  m_AudioOutDeviceUID.clear();
  skypeapi::SkypeAPI::setSkypeDelegate(this);
  m_CallMonitor = std::make_unique<KROCallMonitor>(*this);
  m_UserList = std::make_unique<KROSkypeUserList>();
  m_UpdateTimer = foundation::Timer::scheduled(kUpdateInterval, true, [this](foundation::Timer&) { updateInfo(); });
}

KROSkypeController::~KROSkypeController() {
  m_UpdateTimer->invalidate();
  skypeapi::SkypeAPI::removeSkypeDelegate();
  std::unique_lock lock(m_Probes.lock);
  m_Probes.stopping = true;
  m_Probes.changed.notifyAll();
  // A probe's queries wait for no reply: it stops at its next pause.
  m_Probes.changed.wait(lock, [this] { return m_Probes.running == 0; });
}

// ------------------------------------------------------------------------------ delegate

std::string KROSkypeController::clientApplicationName() { return "KAVRO Control Center"; }

void KROSkypeController::skypeAttachResponse(uint32_t responseCode) {
  if (responseCode != 1) return;  // a refusal is final until Skype restarts
  m_isAvailable = true;
  foundation::NotificationCenter::defaultCenter().post("SkypeConnected");
  prepareInfo();
  screens::SkypeController::getInstance()->skypeAttached();
}

void KROSkypeController::skypeNotificationReceived(const std::string& text) { takeIncoming(text, true); }

void KROSkypeController::takeIncoming(const std::string& text, bool notification) {
  m_Incoming.push_back({text, notification});
  takeIncoming();
}

void KROSkypeController::takeIncoming() {
  // A call text about a call not known yet is handled once Skype has answered the call monitor's
  // questions about the call, and the texts after it wait behind it: every text takes effect
  // in the order Skype sent it, after what it depends on, as when those answers were awaited.
  while (!m_WaitingForCallMonitor && !m_Incoming.empty()) {
    const Incoming& next = m_Incoming.front();
    if (beginsWith(next.text, "CALL ") &&
        m_CallMonitor->askAboutNewCall(next.text, [self = std::weak_ptr(m_Self)] {
          if (const auto alive = self.lock()) {
            (*alive)->m_WaitingForCallMonitor = false;
            (*alive)->takeIncoming();
          }
        })) {
      m_WaitingForCallMonitor = true;
      return;
    }
    const Incoming taken = std::move(m_Incoming.front());
    m_Incoming.pop_front();
    processIncomingMessage(taken.text);
    if (taken.notification) foundation::NotificationCenter::defaultCenter().post("SkypeIncomingMessage", taken.text);
  }
}

void KROSkypeController::skypeBecameAvailable() { connect(); }

void KROSkypeController::skypeBecameUnavailable() {
  if (m_isAvailable.exchange(false)) foundation::NotificationCenter::defaultCenter().post("SkypeDisconnected");
  screens::SkypeController::getInstance()->skypeDettached();
}

// ------------------------------------------------------------------------------ sending

void KROSkypeController::connect() {
  if (!m_isAvailable && skypeapi::SkypeAPI::isSkypeAvailable()) skypeapi::SkypeAPI::connect();
}

void KROSkypeController::postOnMainThread(const std::string& name, std::optional<std::string> text) {
  if (foundation::RunLoop::isMainThread()) {
    // Every command sent is posted: the text goes into the notification as it is.
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (text) center.post(name, std::move(*text));
    else center.post(name);
    return;
  }
  // A zero-interval timer keeps the order with the replies handed over the same way.
  mainRunLoop().addTimer(foundation::Timer::make(foundation::Clock::duration::zero(), false,
                                                 [name, text = std::move(text)](foundation::Timer&) {
                                                   auto& center = foundation::NotificationCenter::defaultCenter();
                                                   if (text) center.post(name, *text);
                                                   else center.post(name);
                                                 }));
}

bool KROSkypeController::mayAndCanSend() {
  if (!skypeapi::SkypeAPI::isSkypeAvailable()) {
    if (m_isAvailable.exchange(false)) postOnMainThread("SkypeDisconnected");
    return false;
  }
  return m_isAvailable;
}

bool KROSkypeController::send(const std::string& command, ReplyHandler done) {
  if (!mayAndCanSend()) return false;
  postOnMainThread(incomingMessageName(), command);
  if (!done) {
    skypeapi::SkypeAPI::postSkypeCommand(command);
    return true;
  }
  // The reply comes on the delegate's run loop, which is the main one.
  skypeapi::SkypeAPI::sendSkypeCommandAsync(
      command, [self = std::weak_ptr(m_Self), done = std::move(done)](const std::optional<std::string>& reply) {
        if (self.lock()) done(reply);
      });
  return true;
}

void KROSkypeController::sendMessageAsync(const std::string& command) {
  // The reply comes on the main run loop in its own turn, in order with the notifications: it is
  // taken there and then, as they are.
  send(command, [self = std::weak_ptr(m_Self)](const std::optional<std::string>& reply) {
    if (!reply) return;
    if (const auto alive = self.lock()) (*alive)->handleAsyncSkypeMessage(*reply);
  });
}

void KROSkypeController::sendMessageForReply(const std::string& command, ReplyHandler done) {
  if (send(command, done) || !done) return;
  mainRunLoop().perform([self = std::weak_ptr(m_Self), done = std::move(done)] {
    if (self.lock()) done(std::nullopt);
  });
}

void KROSkypeController::handleAsyncSkypeMessage(const std::string& reply) { takeIncoming(reply, false); }

void KROSkypeController::prepareInfo() {
  for (const char* command : {"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}) {
    sendMessage(command);
  }
}

void KROSkypeController::updateInfo() {
  sendMessage("GET AUDIO_IN");
  sendMessage("GET AUDIO_OUT");
  sendMessage("GET MUTE");
}

// ------------------------------------------------------------------------------ interpreting

void KROSkypeController::processIncomingMessage(const std::string& text) {
  auto value = [&text](std::string_view prefix) { return text.substr(prefix.size()); };
  auto& center = foundation::NotificationCenter::defaultCenter();

  if (text == "CONNSTATUS LOGGEDOUT") {
    m_isAvailable = false;
    center.post("SkypeDisconnected");
  } else if (beginsWith(text, "AUDIO_IN ")) {
    if (value("AUDIO_IN ") != m_AudioInDeviceUID) {
      m_AudioInDeviceUID = value("AUDIO_IN ");
      center.post("SkypeAudioInDeviceChanged");
    }
  } else if (beginsWith(text, "AUDIO_OUT ")) {
    if (value("AUDIO_OUT ") != m_AudioOutDeviceUID) {
      m_AudioOutDeviceUID = value("AUDIO_OUT ");
      center.post("SkypeAudioOutDeviceChanged");
    }
  } else if (beginsWith(text, "CALL ")) {
    m_CallMonitor->handleCallMessages(text);
  } else if (beginsWith(text, "SKYPEVERSION ")) {
    m_SkypeVersionString = value("SKYPEVERSION ");
    m_SkypeVersion = split(*m_SkypeVersionString, ".");
  } else if (text == "MUTE ON") {
    m_IsSkypeMute = true;
  } else if (text == "MUTE OFF") {
    m_IsSkypeMute = false;
  } else if (beginsWith(text, "CURRENTUSERHANDLE ")) {
    const auto words = split(text, " ");
    m_CurrentUserHandle = words.size() > 1 ? words[1] : std::string();
  } else if (beginsWith(text, "USERS ")) {
    const auto list = value("USERS ");
    if (!list.empty()) {
      auto handles = split(list, ", ");
      {
        std::lock_guard lock(m_Probes.lock);
        ++m_Probes.running;
      }
      foundation::Thread::detachNew(
          [this, handles] {
            probeUserInfo(handles);
            std::lock_guard lock(m_Probes.lock);
            --m_Probes.running;
            m_Probes.changed.notifyAll();
          },
          "user probe");
    }
  } else if (beginsWith(text, "USER ")) {
    m_UserList->handleUserMessages(text);
  } else if (beginsWith(text, "USERSTATUS ")) {
    m_CurrentUserStatus = value("USERSTATUS ");
  }
  screens::SkypeController::getInstance()->skypeNotificationReceived(text);
}

void KROSkypeController::probeUserInfo(const std::vector<std::string>& handles) {
  for (const auto& handle : handles) {
    for (const char* property : {"HANDLE", "FULLNAME", "DISPLAYNAME", "ONLINESTATUS"}) {
      {
        std::lock_guard lock(m_Probes.lock);
        if (m_Probes.stopping) return;
      }
      try {
        sendMessage("GET USER " + handle + " " + property);
      } catch (const std::exception&) {
        // One user that cannot be queried does not stop the others.
        KRO_LOG("probe of %s failed", handle.c_str());
        break;
      }
      // The pause between two queries; quitting cuts it short.
      std::unique_lock lock(m_Probes.lock);
      if (m_Probes.changed.waitFor(lock, kProbeSpacing, [this] { return m_Probes.stopping; })) return;
    }
  }
}

// ------------------------------------------------------------------------------ operations

void KROSkypeController::setAudioInByUID(const std::optional<std::string>& uid) {
  if (uid && *uid != m_AudioInDeviceUID) sendMessage("SET AUDIO_IN " + *uid);
}

void KROSkypeController::setAudioOutByUID(const std::optional<std::string>& uid) {
  if (uid && *uid != m_AudioOutDeviceUID) sendMessage("SET AUDIO_OUT " + *uid);
}

void KROSkypeController::updateMuteStat() { sendMessage("GET MUTE"); }

void KROSkypeController::toggleMute() { sendMessage(m_IsSkypeMute ? "SET MUTE OFF" : "SET MUTE ON"); }

bool KROSkypeController::switchStatus() {
  static const std::vector<std::string> cycle = {"ONLINE", "AWAY", "NA", "DND", "INVISIBLE"};
  std::string next = "ONLINE";
  if (m_CurrentUserStatus) {
    for (size_t i = 0; i < cycle.size(); ++i) {
      if (cycle[i] == *m_CurrentUserStatus) next = cycle[(i + 1) % cycle.size()];
    }
  }
  sendMessage("SET USERSTATUS " + next);
  return true;
}

bool KROSkypeController::redial() {
  const auto handle = m_CallMonitor->lastOutgoingCallHandle();
  if (!handle) return false;
  sendMessage("CALL " + *handle);
  return true;
}

void KROSkypeController::activateSkype() {
  if (m_isAvailable) {
    bool oldClient = false;
    if (m_SkypeVersion && !m_SkypeVersion->empty()) {
      oldClient = screens::leadingInteger(m_SkypeVersion->front()) <= 4;
    }
    if (oldClient) sendMessage("FOCUS");
    else reopenActivateScripts(false);
    return;
  }
  if (applicationInstalled("/Applications/Nuvoma-Skype.app")) {
    reopenActivateScripts(true);
  } else if (applicationInstalled("/Applications/Skype.app")) {
    reopenActivateScripts(false);
  }
}

void KROSkypeController::hideSkype() {
  if (m_SkypeVersionString == kScriptBreakingVersion) {
    KROAppleScript::sendAppleScript("tell application \"Skype\"\n close windows\nend tell");
  } else {
    sendMessage("HIDE");
  }
}

bool KROSkypeController::isFrontMost() {
  const auto result = KROAppleScript::sendAppleScript(
      "tell application \"Finder\"\n\tget frontmost of application process \"Skype\"\n\tend tell");
  return result && result->booleanValue();
}

std::string KROSkypeController::keyCodeScript(int32_t keyCode) {
  return "tell application \"Skype\"\nreopen\nactivate\ntell application \"System Events\"\nkey code " +
         std::to_string(keyCode) + "\nend tell\nend tell";
}

std::string KROSkypeController::keystrokeScript(char key) {
  return std::string("tell application \"Skype\"\nreopen\nactivate\ntell application \"System Events\" to keystroke \"") +
         key + "\"\nend tell";
}

void KROSkypeController::sendVKey(int32_t keyCode) {
  struct Key {
    int32_t code;
    const char* name;
  };
  static const Key keys[] = {{18, "1"},   {19, "2"},    {20, "3"},  {21, "4"},   {23, "5"},   {22, "6"},
                             {26, "7"},   {28, "8"},    {25, "9"},  {29, "0"},   {125, "DOWN"}, {126, "UP"},
                             {127, "YES"}, {128, "NO"}, {129, "*"}, {130, "#"},  {131, "+"}};
  const Key* key = nullptr;
  for (const auto& k : keys) {
    if (k.code == keyCode) key = &k;
  }
  if (!key) return;

  if (m_SkypeVersionString != kScriptBreakingVersion) {
    sendMessage(std::string("BTN_RELEASED ") + key->name);
    return;
  }
  switch (keyCode) {
    case kVKeyYes:
      if (isAnyIncomingCallRinging()) offHookLastestIncomingCall();
      break;
    case kVKeyNo:
      onHookLastestCall();
      break;
    case kVKeyStar:
    case kVKeyHash:
    case kVKeyPlus:
      KROAppleScript::sendAppleScript(keystrokeScript(key->name[0]));
      break;
    default:
      KROAppleScript::sendAppleScript(keyCodeScript(keyCode));
  }
}

}  // namespace kro
