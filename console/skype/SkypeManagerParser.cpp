// The receiving half of SkypeManager: one notification at a time, by rules tried in a fixed
// order. A text is split at every single blank into words; the rules look at the object word
// (w0) and, for an object's property, at the property word (w2) before they read anything else,
// so that a value (a name, say) can never pass for a property or another object.
#include <algorithm>

#include "console/skype/SkypeConversions.h"
#include "console/skype/SkypeManager.h"
#include "console/skype/SkypeModels.h"
#include "platform/foundation/SystemLog.h"

namespace kite2 {

using detail::ModelsGuard;
using detail::skypeModels;

namespace {

// Turns one notification into model changes, follow-up requests and a list of results.
// processResponse holds the models' lock while parse files values and collects results, and calls
// report after releasing it, so listeners do not run under that lock. Call statuses and durations
// go on to parseCallStatus and parseCallDuration, which rely on the lock being held. The
// m_update... fields, shared with the list workers, tell whether a list still waits for property
// answers; the text that completes it moves the field to kComplete.
class Words {
 public:
  explicit Words(const std::string& text) {
    size_t start = 0;
    while (true) {
      const size_t blank = text.find(' ', start);
      // A trailing blank leaves an empty last word: "USER ann DISPLAYNAME " gives four words, the
      // fourth empty, so an empty value differs from a missing one. Even an empty text gives one
      // word, which last() needs.
      m_words.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }
  size_t size() const { return m_words.size(); }
  const std::string& operator[](size_t i) const {
    static const std::string kNone;
    return i < m_words.size() ? m_words[i] : kNone;
  }
  const std::string& last() const { return m_words.back(); }
  // Words i to the end joined with single blanks.
  std::string from(size_t i) const {
    std::string joined;
    for (size_t k = i; k < m_words.size(); ++k) joined += (k > i ? " " : "") + m_words[k];
    return joined;
  }
  // "<object> <id> <property> <value...>".
  bool isProperty(const char* object, const char* property) const {
    return m_words.size() >= 4 && m_words[0] == object && m_words[2] == property;
  }
  // "<object> <property> <value...>".
  bool isObjectProperty(const char* object, const char* property) const {
    return m_words.size() >= 3 && m_words[0] == object && m_words[1] == property;
  }

 private:
  std::vector<std::string> m_words;
};

// The text from a character position on; empty past the end.
std::string after(const std::string& text, size_t position) {
  return position < text.size() ? text.substr(position) : std::string();
}

bool isActiveProgress(int32_t status) {
  return status == kCallRouting || status == kCallRinging || status == kCallInProgress ||
         status == kCallLocalHold || status == kCallRemoteHold;
}

}  // namespace

void SkypeManager::processResponse(const std::string& text) {
  std::vector<Result> results;
  {
    ModelsGuard guard(skypeModels().lock);
    parse(text, results);
  }
  report(results);
}

// The completeness check runs in parseCallStatus, on a STATUS text. TYPE and PARTNER_HANDLE are
// asked before STATUS, so answers that come in the order asked have filed both by then.
void SkypeManager::sendCallPropertyRequests(uint32_t callID) {
  const std::string call = "GET CALL " + std::to_string(callID);
  for (const char* property : {" TYPE", " PARTNER_HANDLE", " STATUS", " CONF_ID", " CONF_PARTICIPANTS_COUNT"})
    sendAsyncCommand(call + property);
}

void SkypeManager::parse(const std::string& text, std::vector<Result>& results) {
  auto& models = skypeModels();
  const Words w(text);

  // Skype's audio devices. A keyword without the blank that leads to its value is a cut-off text.
  if (w[0] == "AUDIO_IN" && w.size() >= 2) {
    // 9 is the length of "AUDIO_IN" and its blank; the whole rest is taken, so a device name may
    // contain blanks.
    results.push_back({kResultAudioDevice, 0, after(text, 9)});
    return;
  }
  if (w[0] == "AUDIO_OUT" && w.size() >= 2) {
    results.push_back({kResultAudioDevice, 1, after(text, 10)});
    return;
  }

  // The values of the properties that several objects share; an empty one is a cut-off text.
  std::optional<std::string> S, T, H;
  if (w.size() >= 4 && !w.last().empty()) {
    if (w[2] == "STATUS") S = w.last();
    if (w[2] == "TYPE") T = w.last();
    if (w[2] == "PARTNER_HANDLE") H = w.last();
  }
  if (w.isObjectProperty("PROFILE", "PSTN_BALANCE_CURRENCY")) results.push_back({kResultBalanceCurrency, 0, w.last()});
  else if (w.isObjectProperty("PROFILE", "PSTN_BALANCE")) results.push_back({kResultBalance, 0, w.last()});

  if (w[0] == "MUTE" && w.size() >= 2) {
    results.push_back({kResultMute, w[1] == "ON" ? 1 : 0, {}});
    return;
  }
  // Starts the history worker, or asks a running one for another round. A blocking request made
  // right here would wait for an answer that the queue hands on only after this text is done.
  if (w[0] == "CALLHISTORYCHANGED") UpdateCallsList();

  if (w[0] == "CALL") {
    const uint32_t id = skypeUnsignedValue(w[1]);
    if (S) {
      parseCallStatus(id, *S, results);
      return;
    }
    auto calls = models.m_SkypeCallsList;
    if (w.isProperty("CALL", "CONF_ID") && calls) calls->setAllCallList_ItemConfIDbyCallID(id, skypeIntValue(w[3]));
    if (w.isProperty("CALL", "CONF_PARTICIPANTS_COUNT") && calls)
      calls->setAllCallList_ItemParticipantsCountbyCallID(id, skypeIntValue(w[3]));
    if (w.isProperty("CALL", "DURATION")) parseCallDuration(id, skypeIntValue(w[3]), results);
    if (T) {
      if (calls) calls->setAllCallList_ItemTypebyCallID(id, TextToSkypeCallType(T));
      return;
    }
    if (H) {
      if (calls) calls->setAllCallList_ItemHandlebyCallID(id, H);
      return;
    }
  }

  if (w[0] == "USERSTATUS" && w.size() >= 2) {
    results.push_back({kResultUserStatus, TextToSkypeOnlineStatus(w[1]), {}});
    return;
  }
  if (w[0] == "CURRENTUSERHANDLE" && w.size() >= 2) {
    results.push_back({kResultUserHandle, 1, after(text, 18)});
    return;
  }
  if (w.isObjectProperty("PROFILE", "FULLNAME")) {
    results.push_back({kResultFullName, 1, after(text, 17)});
    return;
  }

  if (w[0] == "USER") {
    auto contacts = models.g_contacts;
    const std::string& handle = w[1];
    if (handle.empty()) return;
    if (w.isProperty("USER", "ONLINESTATUS")) {
      if (contacts) contacts->updateOnlineStatusForUser(handle, TextToSkypeOnlineStatus(w[3]));
    } else if (w.isProperty("USER", "BUDDYSTATUS")) {
      const int32_t buddy = TextToSkypeBuddyStatus(w[3]);
      // A value of 1 removes the contact, and 3 adds it and asks for its name and status; other
      // values change nothing.
      if (contacts && buddy == 1) {
        contacts->deleteContact(handle);
        results.push_back({kResultContactChanged, 0, {}});
      } else if (contacts && buddy == 3) {
        contacts->updateUserHandleListFromString(handle);
        sendAsyncCommand("GET USER " + handle + " DISPLAYNAME");
        sendAsyncCommand("GET USER " + handle + " ONLINESTATUS");
        results.push_back({kResultContactChanged, 0, {}});
      }
    } else if (w.isProperty("USER", "DISPLAYNAME")) {
      // An empty display name clears the stored one and asks for the full name instead, whose
      // answer arrives as a text of its own and is filed by the FULLNAME rule below.
      if (contacts && w.last().empty()) {
        contacts->updateDisplayNameForUser(handle, std::nullopt);
        sendAsyncCommand("GET USER " + handle + " FULLNAME");
      } else if (contacts) {
        contacts->updateDisplayNameForUser(handle, w.from(3));
      }
    } else if (w.isProperty("USER", "FULLNAME")) {
      if (contacts) contacts->updateFullNameForUser(handle, w.last().empty() ? std::nullopt : std::optional(w.from(3)));
    }
    return;
  }

  if (w[0] == "VOICEMAIL" && models.m_SkypeVMList) {
    auto voicemails = models.m_SkypeVMList;
    const uint32_t id = skypeUnsignedValue(w[1]);
    if (T && !voicemails->searchVM(id)) UpdateVM();
    if (S) {
      const int32_t status = TextToVMStatus(S);
      if (status == 11) {  // DELETING
        voicemails->deleteItemFromList(id);
      } else if (auto vm = voicemails->searchVM(id)) {
        vm->setStatus(status);
      }
      // A status reopens even a completed list, so that the check below runs at once and a change
      // or deletion is reported. Once the list is complete, texts without a status add no further
      // result.
      m_updateSkypeVMList = kPropertiesOutstanding;
    }
    if (H) {
      if (auto vm = voicemails->searchVM(id)) vm->setHandle(H);
    }
    if (m_updateSkypeVMList == kPropertiesOutstanding && voicemails->checkAllItemsUpdateOk()) {
      m_updateSkypeVMList = kComplete;
      results.push_back({kResultVoicemails, 1, {}});
    }
  }

  const bool groupText = w[0] == "GROUP" || (w[0] == "DELETED" && w[1] == "GROUP");
  if (groupText && models.m_SkypeGroupList) {
    auto groups = models.m_SkypeGroupList;
    // In "DELETED GROUP 12" this word is GROUP, not a number. The id is used just by the GROUP
    // rules; the deletion at the end reads its own from w[2].
    const uint32_t id = skypeUnsignedValue(w[1]);
    if (w.isProperty("GROUP", "DISPLAYNAME")) {
      const std::string name = w.from(3);
      // An unknown id is added as a new group. Only then are its members asked for and the list
      // marked as waiting for answers; a plain renaming does neither.
      if (!groups->setGroupNamebyID(id, name) && groups->addItemIntoGroupList(id, name)) {
        m_updateSkypeGroupList = kPropertiesOutstanding;
        sendAsyncCommand("GET GROUP " + std::to_string(id) + " USERS");
      }
    }
    if (w.isProperty("GROUP", "USERS")) {
      // For group 12 the value starts at position 15, the length of "GROUP 12 USERS ".
      groups->setUsersListbyID(id, after(text, ("GROUP " + std::to_string(id) + " USERS ").size()));
    }
    if (m_updateSkypeGroupList == kPropertiesOutstanding && groups->checkAllItemsUpdateOk())
      m_updateSkypeGroupList = kComplete;
    if (w[0] == "DELETED") groups->deleteItemFromGroupList(skypeUnsignedValue(w[2]));
  }

  // An ERROR that arrives while a blocking request waits is taken by the queue as that request's
  // failure, so it does not get this far.
  if (w[0] == "ERROR") foundation::systemLog("%s", text.c_str());
}

// The caller must hold the models' lock. Until m_SkypeCallsListReady is set, a status is filed in
// the list but not reported as progress.
void SkypeManager::parseCallStatus(uint32_t callID, const std::string& status, std::vector<Result>& results) {
  auto& models = skypeModels();
  auto calls = models.m_SkypeCallsList;
  const int32_t progress = TextToSkypeCallProgress(status);
  if (m_SkypeCallsListReady) results.push_back({kResultCallProgress, progress, static_cast<int64_t>(callID)});
  if (calls) calls->setAllCallList_ItemStatusbyCallID(callID, progress);

  if (m_updateSkypeCallsList == kPropertiesOutstanding) {
    if (calls && calls->checkAllItemsUpdateOk()) {
      calls->sortAllCalls();
      m_updateSkypeCallsList = kComplete;
      // Read before the flag is raised: the loop below must run only if progress has not been
      // reported so far, or calls under way would be told twice.
      const bool reported = m_SkypeCallsListReady;
      m_SkypeCallsListReady = true;
      results.push_back({kResultCallHistory, 0, {}});
      if (!reported) {
        // The statuses of the calls found under way at the start were filed, not told as progress:
        // they are told now (a call ringing meanwhile sends no duration that would bring it up).
        for (const auto& call : calls->getAllCallArray()) {
          if (isActiveProgress(call->getStatus()))
            results.push_back({kResultCallProgress, call->getStatus(), static_cast<int64_t>(call->getCallID())});
        }
      }
    } else if (callID != m_failinfoCallID) {
      // Remembers the call and waits for more. Statuses for 7 and then 7 again ask for its
      // properties anew; 7, 8, 7 does not, since 8 replaced the remembered id.
      m_failinfoCallID = callID;
    } else {
      // A second status in a row for a call still incomplete: its property answers were lost.
      sendCallPropertyRequests(callID);
    }
    return;
  }
  // A call missing from a completed list must be new, so the history is fetched again. While
  // answers are outstanding, the return above keeps statuses from starting further refreshes.
  if (m_updateSkypeCallsList == kComplete && !(calls && calls->getSkypeCallformAllCallList(callID))) UpdateCallsList();
}

// A duration is reported only for a listed call whose filed status is in progress; an unknown call
// counts as status -1. The result carries the seconds but no call id.
void SkypeManager::parseCallDuration(uint32_t callID, int32_t seconds, std::vector<Result>& results) {
  auto calls = skypeModels().m_SkypeCallsList;
  auto entry = calls ? calls->getSkypeCallformAllCallList(callID) : nullptr;
  const int32_t status = entry ? entry->getStatus() : -1;
  foundation::systemLog("...%d  %s", status, entry ? entry->getHandle().value_or("(null)").c_str() : "(null)");
  if (entry && status == kCallInProgress) results.push_back({kResultCallDuration, seconds, {}});
}

}  // namespace kite2
