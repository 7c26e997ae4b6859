#include "controlcenter/screens/callInfo.h"

namespace screens {

namespace {

constexpr Keyword kCallTypes[] = {
    {"INCOMING_PSTN", 0},
    {"OUTGOING_PSTN", 1},
    {"INCOMING_P2P", 2},
    {"OUTGOING_P2P", 3},
};

// Order matters: substrings are tested in turn, so "VM_FAILED" meets "FAILED" and
// "VM_CANCELLED" meets "CANCELLED" first; 19 and 20 are never given.
constexpr Keyword kCallStatuses[] = {
    {"UNPLACED", 0},
    {"ROUTING", 1},
    {"EARLYMEDIA", 2},
    {"FAILED", 3},
    {"RINGING", 4},
    {"INPROGRESS", 5},
    {"ONHOLD", 6},
    {"REMOTEHOLD", 6},
    {"LOCALHOLD", 6},
    {"FINISHED", 7},
    {"MISSED", 8},
    {"REFUSED", 9},
    {"BUSY", 10},
    {"CANCELLED", 11},
    {"TRANSFERRING", 12},
    {"TRANSFERRED", 13},
    {"VM_BUFFERING_GREETING", 14},
    {"VM_PLAYING_GREETING", 15},
    {"VM_RECORDING", 16},
    {"VM_UPLOADING", 17},
    {"VM_SENT", 18},
    {"WAITING_REDIAL_COMMAND", 21},
    {"REDIAL_PENDING", 22},
};

}  // namespace

Text callInfo::callID() const { return read(m_callID); }
Text callInfo::timestamp() const { return read(m_timestamp); }
Text callInfo::partnerHandle() const { return read(m_partnerHandle); }
int32_t callInfo::status() const { return read(m_status); }
int32_t callInfo::type() const { return read(m_type); }
bool callInfo::seen() const { return read(m_seen); }
int32_t callInfo::duration() const { return read(m_duration); }
Text callInfo::confID() const { return read(m_confID); }
int32_t callInfo::participantsCount() const { return read(m_participantsCount); }

void callInfo::setCallID(const Text& callID) { write(m_callID, nonEmpty(callID)); }
void callInfo::setTimestamp(const Text& timestamp) { write(m_timestamp, nonEmpty(timestamp)); }
void callInfo::setPartnerHandle(const Text& partnerHandle) { write(m_partnerHandle, nonEmpty(partnerHandle)); }
void callInfo::setPartnerName(const Text& partnerName) { write(m_partnerName, nonEmpty(partnerName)); }
void callInfo::setStatus(int32_t status) { write(m_status, status); }
void callInfo::setType(int32_t type) { write(m_type, type); }
void callInfo::setSeen(bool seen) { write(m_seen, seen); }
void callInfo::setDuration(int32_t duration) { write(m_duration, duration); }
void callInfo::setConfID(const Text& confID) { write(m_confID, nonEmpty(confID)); }
void callInfo::setParticipantsCount(int32_t participantsCount) { write(m_participantsCount, participantsCount); }

Text callInfo::partnerName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return hasText(m_partnerName) ? m_partnerName : m_partnerHandle;
}

int32_t callInfo::typeFromString(std::string_view text) {
  return codeOfKeywordIn(text, kCallTypes, kUnknownCode);
}

int32_t callInfo::statusFromString(std::string_view text) {
  return codeOfKeywordIn(text, kCallStatuses, kUnknownCode);
}

}  // namespace screens
