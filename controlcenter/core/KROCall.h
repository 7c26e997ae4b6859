// One Skype call as the control center's call list knows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

// A plain record: the setters store what they are given without checking it, so ranges and unknown
// keywords are dealt with by the caller before it sets a value. Fields keep their defaults until a
// text about them has been applied.
class KROCall : public KROObject {
 public:
  // Status codes; ONHOLD and LOCALHOLD are both 6.
  enum Status : int32_t {
    kUnplaced = 0, kRouting = 1, kEarlyMedia = 2, kFailed = 3, kRinging = 4, kInProgress = 5, kOnHold = 6,
    kFinished = 7, kMissed = 8, kRefused = 9, kBusy = 10, kCancelled = 11, kVMBufferingGreeting = 12,
    kVMPlayingGreeting = 13, kVMRecording = 14, kVMUploading = 15, kVMSent = 16, kVMCancelled = 17, kVMFailed = 18
  };
  // Type bits; a call carries exactly one.
  enum Type : int32_t { kIncomingPSTN = 1, kOutgoingPSTN = 2, kIncomingP2P = 4, kOutgoingP2P = 8 };
  // Each mask joins the bits of one direction: 1 | 4 = 5 for incoming, 2 | 8 = 10 for outgoing. An
  // outgoing P2P call, 8, gives 8 & 10 = 8 but 8 & 5 = 0.
  static constexpr int32_t kIncomingMask = 5, kOutgoingMask = 10, kAnyMask = 0xFFFF;

  static std::optional<int32_t> statusCode(const std::string& keyword);
  static std::optional<int32_t> typeBit(const std::string& keyword);

  KROCall() = default;
  explicit KROCall(std::string callID) : m_CallID(std::move(callID)) {}

  // Getters that return a reference show the record itself: the reference lasts as long as the
  // call and follows later changes.
  const std::string& callID() const { return m_CallID; }
  uint32_t timeStamp() const { return m_TimeStamp; }
  const std::string& partnerHandle() const { return m_PartnerHandle; }
  const std::optional<std::string>& partnerDispName() const { return m_PartnerDispName; }
  uint32_t conferenceID() const { return m_ConferenceID; }
  int32_t callType() const { return m_CallType; }
  int32_t callStatus() const { return m_CallStatus; }
  int32_t videoStatus() const { return m_VideoStatus; }
  int32_t videoSendStatus() const { return m_VideoSendStatus; }
  int32_t videoReceiveStatus() const { return m_VideoReceiveStatus; }
  uint32_t duration() const { return m_Duration; }
  const std::optional<std::string>& PSTNNumber() const { return m_PSTNNumber; }
  const std::optional<std::string>& PSTNStatus() const { return m_PSTNStatus; }
  int32_t conferenceParticipantsCount() const { return m_ConferenceParticipantsCount; }
  uint32_t VMDuration() const { return m_VMDuration; }
  uint32_t VMAllowedDuration() const { return m_VMAllowedDuration; }
  // Returns a copy, so a caller's list stays as it was taken while addParticipant() goes on
  // appending.
  std::vector<std::string> conferenceParticipants() const { return m_ConferenceParticipants; }

  void setCallID(const std::string& v) { m_CallID = v; }
  void setTimeStamp(uint32_t v) { m_TimeStamp = v; }
  void setPartnerHandle(const std::string& v) { m_PartnerHandle = v; }
  void setPartnerDispName(const std::string& v) { m_PartnerDispName = v; }
  void setConferenceID(uint32_t v) { m_ConferenceID = v; }
  void setCallType(int32_t v) { m_CallType = v; }
  void setCallStatus(int32_t v) { m_CallStatus = v; }
  void setVideoStatus(int32_t v) { m_VideoStatus = v; }
  void setVideoSendStatus(int32_t v) { m_VideoSendStatus = v; }
  void setVideoReceiveStatus(int32_t v) { m_VideoReceiveStatus = v; }
  void setDuration(uint32_t v) { m_Duration = v; }
  void setPSTNNumber(const std::string& v) { m_PSTNNumber = v; }
  void setPSTNStatus(const std::string& v) { m_PSTNStatus = v; }
  void setVMDuration(uint32_t v) { m_VMDuration = v; }
  void setVMAllowedDuration(uint32_t v) { m_VMAllowedDuration = v; }
  void setConferenceParticipantsCount(int32_t v) { m_ConferenceParticipantsCount = v; }
  void addParticipant(const std::string& handle) { m_ConferenceParticipants.push_back(handle); }

 private:
  std::string m_CallID;
  uint32_t m_TimeStamp = 0;
  std::string m_PartnerHandle;
  // Without a value until a name has been set, which keeps "not told yet" apart from an empty
  // name.
  std::optional<std::string> m_PartnerDispName;
  // 0 stands for no conference; the call monitor's conference actions do nothing for it.
  uint32_t m_ConferenceID = 0;
  // 0 until the type is known. It has no bit set, so such a call matches no mask, not even
  // kAnyMask.
  int32_t m_CallType = 0;
  // The default equals kUnplaced, so a call whose status has not come yet cannot be told from an
  // unplaced one.
  int32_t m_CallStatus = 0;
  int32_t m_VideoStatus = 0, m_VideoSendStatus = 0, m_VideoReceiveStatus = 0;
  uint32_t m_Duration = 0;
  std::optional<std::string> m_PSTNNumber;
  std::optional<std::string> m_PSTNStatus;
  // At 0 or -1 the call monitor takes the partner handle as the one person on the call, above 0
  // the participants' handles.
  int32_t m_ConferenceParticipantsCount = 0;
  uint32_t m_VMDuration = 0, m_VMAllowedDuration = 0;
  // Handles in the order they were added. The count is set separately, so it can be ahead of this
  // list while answers are still to come.
  std::vector<std::string> m_ConferenceParticipants;
};

}  // namespace kro
