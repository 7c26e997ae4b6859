/*
 * Exchanges text messages with the recorder: commands leave through sendCommand, and answers
 * arrive at handleRecorderResponseMessage, which updates the mirrored state before passing the
 * text on to observers and the recorder screen. Commands such as record and pause leave the
 * mirrored status alone; it moves only when the recorder reports it. A report that a recording has
 * started also sets off an exchange with Skype, in which the chat of the current call partners is
 * found first and the notice is posted there once Skype has answered.
 */
#include "controlcenter/core/KRORecorderController.h"

#include <algorithm>

#include "controlcenter/core/KROAppleScript.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/SkypeWords.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/SkypeText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

namespace {

// Indexed by the Status values, so the order must match the enum: "RECORDING_PAUSE" at index 4 is
// kRecordingPause.
constexpr const char* kStatusWords[] = {"IDLE", "PLAYING", "RECORDING", "PLAYING_PAUSE", "RECORDING_PAUSE", "CONVERTING"};

// Handles sorted without regard to letter case and joined with single spaces.
std::string sortedJoined(std::vector<std::string> handles) {
  // Sorting makes lists comparable whatever order they came in: {"bob", "Alice"} and {"Alice",
  // "bob"} both give "Alice bob".
  std::sort(handles.begin(), handles.end(),
            [](const std::string& a, const std::string& b) { return screens::caseInsensitiveCompare(a, b) < 0; });
  std::string joined;
  for (const auto& h : handles) joined += (joined.empty() ? "" : " ") + h;
  return joined;
}

// The text after the first occurrence of `prefix`.
std::string after(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  return at == std::string::npos ? std::string() : text.substr(at + prefix.size());
}

}  // namespace

KRORecorderController::KRORecorderController() {
  // The handler captures this, so the registration must not outlive the object; the destructor
  // removes it.
  foundation::DistributedNotificationCenter::defaultCenter().addObserver(
      this, kResponseNotification,
      [this](const std::string&, const std::string&, const foundation::DistributedNotificationCenter::UserInfo& info) {
        // Anyone on the session bus can post here: a notification without its text is not ours.
        const auto message = info.find("message");
        if (message != info.end()) handleRecorderResponseMessage(message->second);
      });
}

KRORecorderController::~KRORecorderController() {
  foundation::DistributedNotificationCenter::defaultCenter().removeObserver(this);
}

void KRORecorderController::sendCommand(const std::string& text) {
  if (m_CommandChannel) {
    m_CommandChannel(text);
    return;
  }
  foundation::DistributedNotificationCenter::defaultCenter().post(kCommandNotification, {}, {{"message", text}});
}

void KRORecorderController::record() {
  // Comes first because a command broadcast while no recorder is running would have no receiver.
  activateRecorder();
  sendCommand("SET STATUS RECORD");
}

void KRORecorderController::pause() { sendCommand("SET STATUS PAUSE"); }
void KRORecorderController::resume() { sendCommand("SET STATUS RESUME"); }
void KRORecorderController::stop() { sendCommand("SET STATUS STOP"); }

void KRORecorderController::refresh() {
  sendCommand("GET STATUS");
  sendCommand("GET AGC");
  sendCommand("GET MODE");
  // The audio devices are not asked for but sent again from our own fields, so a recorder that has
  // just started takes over the current choice.
  setAudioIn(m_AudioIn);
  setAudioOut(m_AudioOut);
}

void KRORecorderController::setAudioIn(const std::string& uid) {
  // Stored at once, without waiting for the recorder to confirm; a later "AUDIO_IN" report
  // overwrites it.
  m_AudioIn = uid;
  sendCommand("SET AUDIO_IN " + uid);
}

void KRORecorderController::setAudioOut(const std::string& uid) {
  m_AudioOut = uid;
  sendCommand("SET AUDIO_OUT " + uid);
}

void KRORecorderController::setDualMode(bool dual) { sendCommand(dual ? "SET MODE DUAL" : "SET MODE NORMAL"); }

void KRORecorderController::activateRecorder() {
  KROAppleScript::sendAppleScript("reopen application \"tovaCAP\"");  // launches or raises; result unused
  sendCommand("FOCUS");
}

void KRORecorderController::handleRecorderResponseMessage(const std::string& text) {
  const auto words = skypetext::words(text);
  const std::string first = words.empty() ? std::string() : words[0];
  // Missing words become empty strings, which match none of the comparisons below, so a short or
  // unknown text changes no state but is still handed on at the end.
  const std::string second = words.size() > 1 ? words[1] : std::string();

  if (text == "PING") {
    sendCommand("PONG");
  } else if (first == "STATUS") {
    // A status word not in the table matches no entry and leaves the status as it was.
    for (int32_t status = kIdle; status <= kConverting; ++status) {
      if (second == kStatusWords[status]) syncStatus(status);
    }
  } else if (first == "MODE") {
    if (second == "NORMAL") syncMode(0);
    else if (second == "DUAL") syncMode(1);
  } else if (first == "AUDIO_IN") {
    // Cut from the raw text, not taken from the second word, so that spaces inside the identifier
    // survive: "AUDIO_IN USB Mic" gives "USB Mic". A report without an identifier clears the
    // field.
    syncAudioIn(words.size() >= 2 ? after(text, "AUDIO_IN ") : std::string());
  } else if (first == "AUDIO_OUT") {
    syncAudioOut(words.size() >= 2 ? after(text, "AUDIO_OUT ") : std::string());
  } else if (first == "AGC") {
    if (second == "ON") syncAGC(true);
    else if (second == "OFF") syncAGC(false);
  } else if (first == "RECORDER" && second == "ACTIVATED") {
    sendCommand("FOCUS");
    refresh();
  }
  // The handsets see the state already updated.
  foundation::NotificationCenter::defaultCenter().post("RECORDER_MESSAGE_RECEIVED", text);
  screens::RecorderController::getInstance()->handleRecorderResponseMessage(text);
}

void KRORecorderController::syncStatus(int32_t status) {
  // The old value is needed below to tell a new recording from a resumed one, so it is saved
  // before being overwritten.
  const int32_t previous = m_Status;
  m_Status = status;
  // Read at every status report, so a changed option counts from the next one on.
  const foundation::Value options(KROPreferenceController::getRecordingOptions());
  if (!options[KROPreferenceController::kRecordingNotice].boolValue()) return;
  // The notice goes out when a recording starts, not when it resumes or is reported again.
  if (status != kRecording || previous == kRecordingPause || previous == kRecording) return;
  sendRecordingNotice();
}

void KRORecorderController::sendRecordingNotice() {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  KROSkypeController* skype = controlCenter ? controlCenter->skypeController() : nullptr;
  if (!skype) return;

  // The partners go with the request rather than wait in a field: a recording that starts again
  // before Skype has answered is told about with its own partners.
  std::vector<std::string> partners = skype->inProgressPartners();
  // Built before the partners are moved into the reply handler, which leaves the local list
  // unusable. Partners ann and bob give "CHAT CREATE ann, bob, ".
  std::string create = "CHAT CREATE ";
  for (const auto& handle : partners) create += handle + ", ";
  // The answer reaches the main thread while the Skype connection lives, so it may be used there.
  skype->sendMessageForReply(create, [skype, partners = std::move(partners)](const std::optional<std::string>& reply) {
    if (const auto chatName = chatToTell(reply, partners, skype->currentUserHandle())) {
      const std::string notice = foundation::Bundle::main().localizedString("RECORDING_NOTICE", "RECORDING_NOTICE");
      // The empty handler means that Skype's answer to the notice itself is ignored.
      skype->sendMessageForReply("CHATMESSAGE " + *chatName + " " + notice, {});
    }
  });
}

// With partners ann and bob and own handle me, the reply "CHAT #x MEMBERS bob me ann" gives "#x";
// an additional member carl would give none, so the notice does not reach people outside the call.
std::optional<std::string> KRORecorderController::chatToTell(const std::optional<std::string>& reply,
                                                             const std::vector<std::string>& partners,
                                                             const std::string& ownHandle) {
  if (!reply || !skypetext::beginsWith(*reply, "CHAT")) return std::nullopt;
  const auto words = skypetext::words(*reply);
  // The chat name and the property word are read at indices 1 and 2, so at least three words are
  // needed.
  if (words.size() < 3) return std::nullopt;
  const std::string& chatName = words[1];

  bool notify = false;
  // Four words mean a single listed member, which is not accepted as a match; three words leave
  // the member list empty, and that is refused below.
  if (words[2] == "MEMBERS" && words.size() != 4) {
    std::vector<std::string> members(words.begin() + 3, words.end());
    const auto self = std::find(members.begin(), members.end(), ownHandle);
    // Our own handle is taken out so that only the other members are compared with the partners.
    if (self != members.end()) members.erase(self);
    notify = !members.empty() && sortedJoined(members) == sortedJoined(partners);
  } else if (words[2] == "STATUS" && words.size() > 3 && words[3] == "DIALOG") {
    // This form of answer lists no members, so the partner's handle is looked for in the chat
    // name; with two or more partners a dialog never matches.
    notify = partners.size() == 1 && chatName.find(partners.front()) != std::string::npos;
  }
  if (!notify) return std::nullopt;
  return chatName;
}

}  // namespace kro
