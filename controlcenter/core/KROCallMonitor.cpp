/*
 * Keeps a record for each Skype call and turns handset actions into Skype commands. A text is
 * split into words, its record is found or made, and apply() stores the one property it carries,
 * sometimes asking Skype for more. The actions change no record themselves: they pick calls by
 * their stored status and send SET CALL commands, and a status changes only when a text reporting
 * it reaches apply(). The list is in order of arrival, so "latest" means searching it from the
 * back.
 */
#include "controlcenter/core/KROCallMonitor.h"

#include <algorithm>
#include <limits>

#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/SkypeWords.h"
#include "controlcenter/screens/SkypeText.h"

namespace kro {

namespace {

// Positions in a text such as "CALL 12 STATUS RINGING": word 1 is the call's id, word 2 the
// property and word 3 the value.
constexpr size_t kPropertyWord = 2;
constexpr size_t kValueWord = 3;

// The text after the first `words` words: what a string property holds, spaces and all.
std::string restAfterWords(const std::string& text, size_t words) {
  size_t at = 0;
  for (size_t i = 0; i < words; ++i) {
    // Each step moves just past the next space. With three words to skip, "CALL 12
    // PARTNER_DISPNAME Ann Lee" gives "Ann Lee"; a text that ends sooner gives an empty string.
    at = text.find(' ', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  return text.substr(at);
}

}  // namespace

void KROCallMonitor::send(const std::string& command) { m_Skype.sendMessage(command); }

void KROCallMonitor::handleCallMessages(const std::string& text) {
  const auto words = skypetext::words(text);
  // apply() reads the property word without checking, so both of its callers must turn away texts
  // of fewer than three words.
  if (words.size() < 3) return;
  // For an unknown call this also sends the first queries, but the text is applied without waiting
  // for their answers. askAboutNewCall() is the way to have them first.
  apply(getCallByCallID(words[1]), words, text);
}

void KROCallMonitor::parseCallInfo(KROCall& call, const std::optional<std::string>& reply) {
  // No answer leaves the record as it was.
  if (!reply) return;
  const auto words = skypetext::words(*reply);
  if (words.size() < 3) return;
  apply(call, words, *reply);
}

void KROCallMonitor::apply(KROCall& call, const std::vector<std::string>& words, const std::string& text) {
  const std::string& property = words[kPropertyWord];
  // Keywords and numbers are single words: a value with a space in it counts as none.
  const std::string word = words.size() == 4 ? words[kValueWord] : std::string();
  // Names and texts keep their spaces.
  const std::string rest = restAfterWords(text, 3);
  const int64_t number = screens::leadingInteger(word);

  if (property == "STATUS") {
    // An unknown keyword keeps the status stored before.
    if (const auto code = KROCall::statusCode(word)) {
      call.setCallStatus(*code);
      if (*code == KROCall::kInProgress) {
        // The answer fills in the conference id, by which hang up, hold and resume find the other
        // calls of the same conference.
        send("GET CALL " + call.callID() + " CONF_ID");
        m_Skype.updateMuteStat();
      }
    }
  } else if (property == "TIMESTAMP") {
    call.setTimeStamp(static_cast<uint32_t>(number));
  } else if (property == "PARTNER_HANDLE") {
    call.setPartnerHandle(word);
  } else if (property == "PARTNER_DISPNAME") {
    call.setPartnerDispName(rest);
  } else if (property == "CONF_ID") {
    call.setConferenceID(static_cast<uint32_t>(number));
    if (number > 0) send("GET CALL " + word + " CONF_PARTICIPANTS_COUNT");
  } else if (property == "TYPE") {
    if (const auto bit = KROCall::typeBit(word)) call.setCallType(*bit);
  } else if (property == "PSTN_NUMBER") {
    call.setPSTNNumber(word);
  } else if (property == "DURATION") {
    call.setDuration(static_cast<uint32_t>(number));
  } else if (property == "PSTN_STATUS") {
    call.setPSTNStatus(rest);
  } else if (property == "CONF_PARTICIPANTS_COUNT") {
    // Below zero the count stays as Skype sent it (-1 has a meaning of its own); above the
    // bound it never turns into millions of queries, nor wraps round on the way to 32 bits.
    call.setConferenceParticipantsCount(static_cast<int32_t>(
        std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), kMaxConferenceParticipants)));
    // A count of 3 asks for participants 0, 1 and 2; zero or a negative count asks for none.
    for (int32_t i = 0; i < call.conferenceParticipantsCount(); ++i) {
      send("GET CALL " + call.callID() + " CONF_PARTICIPANT " + std::to_string(i));
    }
  } else if (property == "CONF_PARTICIPANT") {
    // The value starts with the participant's index: in "CALL 12 CONF_PARTICIPANT 0 bob" word 3 is
    // the index and word 4 the handle.
    if (words.size() > 4) call.addParticipant(words[4]);
  }
}

bool KROCallMonitor::askAboutNewCall(const std::string& text, std::function<void()> answered) {
  const auto words = skypetext::words(text);
  // On false `answered` is dropped and will not run, so the caller has to handle the text itself.
  if (words.size() < 3 || findCall(words[1])) return false;
  m_CallList.push_back(std::make_unique<KROCall>(words[1]));
  updateCallInfo(*m_CallList.back(), std::move(answered));
  return true;
}

KROCall* KROCallMonitor::findCall(const std::string& callID) const {
  for (const auto& call : m_CallList) {
    if (call->callID() == callID) return call.get();
  }
  return nullptr;
}

KROCall& KROCallMonitor::getCallByCallID(const std::string& callID) {
  if (KROCall* known = findCall(callID)) return *known;
  m_CallList.push_back(std::make_unique<KROCall>(callID));
  // The pointer stays valid while the list grows; the reference to the vector slot would not.
  KROCall* call = m_CallList.back().get();
  updateCallInfo(*call);
  return *call;
}

void KROCallMonitor::updateCallInfo(KROCall& call, std::function<void()> answered) {
  // Nothing waits for the answers: each is applied when it comes. One always comes, if only as
  // none (no answer in time, Skype gone), and never before the query returns; the Skype
  // connection, which owns this monitor, drops them once it has gone. The record stays where it
  // is while the monitor lives (the list only grows).
  KROCall* record = &call;
  // The three callbacks share one counter, 3 to 0, so the order of the answers does not matter.
  // Each applies its answer before counting down, and a missing answer counts too; `answered`
  // therefore runs once, with the last answer already in the record.
  auto left = std::make_shared<int>(3);
  for (const char* property : {"TYPE", "STATUS", "PARTNER_HANDLE"}) {
    m_Skype.sendMessageForReply("GET CALL " + call.callID() + " " + property,
                                [this, record, left, answered](const std::optional<std::string>& reply) {
                                  parseCallInfo(*record, reply);
                                  if (--*left == 0 && answered) answered();
                                });
  }
}

bool KROCallMonitor::checkForCallStatusExisting(int32_t status, int32_t typeMask) const {
  for (const auto& call : m_CallList) {
    // A call whose type is still 0 is passed over whatever the mask.
    if (call->callStatus() == status && (call->callType() & typeMask)) return true;
  }
  return false;
}

bool KROCallMonitor::isAnyCallInProgress() const {
  for (const auto& call : m_CallList) {
    if (call->callStatus() == KROCall::kInProgress) return true;
  }
  return false;
}

bool KROCallMonitor::offHookLastestIncomingCall() {
  KROCall* ringing = nullptr;
  // Stops at the newest incoming call that rings; older ringing calls are left alone.
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend() && !ringing; ++it) {
    if ((*it)->callStatus() == KROCall::kRinging && ((*it)->callType() & KROCall::kIncomingMask)) ringing = it->get();
  }
  if (!ringing) return false;
  // The calls in progress are put on hold before the new one is answered, so that Skype is asked
  // to free the line first.
  for (const auto& call : m_CallList) {
    if (call->callStatus() == KROCall::kInProgress) send("SET CALL " + call->callID() + " STATUS ONHOLD");
  }
  send("SET CALL " + ringing->callID() + " STATUS INPROGRESS");
  return true;
}

bool KROCallMonitor::onHookLastestCall() {
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    const int32_t status = (*it)->callStatus();
    // Takes one call only, the newest that rings, is held or is in progress. Ringing counts in
    // both directions, so this also gives up an outgoing call.
    if (status == KROCall::kRinging || status == KROCall::kOnHold || status == KROCall::kInProgress) {
      send("SET CALL " + (*it)->callID() + " STATUS FINISHED");
      onHookCallsByConterenceID((*it)->conferenceID());
      return true;
    }
  }
  return false;
}

bool KROCallMonitor::onHookCallsByConterenceID(uint32_t conferenceID) {
  // Calls outside a conference all carry id 0. Without this test they would match each other, and
  // hanging up one would end them all.
  if (conferenceID == 0) return false;
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    if ((*it)->conferenceID() == conferenceID) send("SET CALL " + (*it)->callID() + " STATUS FINISHED");
  }
  return false;
}

bool KROCallMonitor::holdInprogressCall() {
  bool held = false;
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    // Unlike hanging up, this goes on through the whole list and holds every call in progress.
    if ((*it)->callStatus() != KROCall::kInProgress) continue;
    send("SET CALL " + (*it)->callID() + " STATUS ONHOLD");
    holdCallsByConferenceID((*it)->conferenceID());
    held = true;
  }
  return held;
}

bool KROCallMonitor::holdCallsByConferenceID(uint32_t conferenceID) {
  if (conferenceID == 0) return false;
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    // Only members in progress are held; those that ring or have finished get no command.
    if ((*it)->conferenceID() == conferenceID && (*it)->callStatus() == KROCall::kInProgress) {
      send("SET CALL " + (*it)->callID() + " STATUS ONHOLD");
    }
  }
  return false;
}

bool KROCallMonitor::unholdLatestCall() {
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    // Also finds calls reported as LOCALHOLD, which are stored with the same code.
    if ((*it)->callStatus() != KROCall::kOnHold) continue;
    send("SET CALL " + (*it)->callID() + " STATUS INPROGRESS");
    unholdCallsByConferenceID((*it)->conferenceID());
    return true;
  }
  return false;
}

bool KROCallMonitor::unholdCallsByConferenceID(uint32_t conferenceID) {
  if (conferenceID == 0) return false;
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    // Resuming conference 7 sends INPROGRESS to its held calls and ONHOLD to a call in progress
    // elsewhere, one with id 0 included, so the conference does not run beside another call.
    const KROCall& call = **it;
    if (call.conferenceID() == conferenceID && call.callStatus() == KROCall::kOnHold) {
      send("SET CALL " + call.callID() + " STATUS INPROGRESS");
    } else if (call.conferenceID() != conferenceID && call.callStatus() == KROCall::kInProgress) {
      send("SET CALL " + call.callID() + " STATUS ONHOLD");
    }
  }
  return false;
}

std::vector<std::string> KROCallMonitor::inProgressPartners() const {
  std::vector<std::string> partners;
  for (const auto& call : m_CallList) {
    if (call->callStatus() != KROCall::kInProgress) continue;
    const int32_t count = call->conferenceParticipantsCount();
    // With a count of 0 or -1 the partner is the only other person. Above 0 the handles received
    // so far are listed, which may be fewer than the count; below -1 the call adds nobody.
    if (count == 0 || count == -1) {
      partners.push_back(call->partnerHandle());
    } else if (count > 0) {
      for (const auto& participant : call->conferenceParticipants()) partners.push_back(participant);
    }
  }
  return partners;
}

std::optional<std::string> KROCallMonitor::lastOutgoingCallHandle() const {
  for (auto it = m_CallList.rbegin(); it != m_CallList.rend(); ++it) {
    // The status plays no part, so a finished or failed call counts as well; an unknown type, 0,
    // does not.
    if ((*it)->callType() & KROCall::kOutgoingMask) return (*it)->partnerHandle();
  }
  return std::nullopt;
}

}  // namespace kro
