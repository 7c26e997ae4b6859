// The control center's list of Skype calls, built from the call texts Skype sends, and the call
// actions of the handset keys: answer, hang up, hold and resume, conferences treated as one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROCall.h"
#include "controlcenter/core/KROObject.h"

namespace kro {

class KROSkypeController;

class KROCallMonitor : public KROObject {
 public:
  // The most people a conference call holds. A larger participant count in a call text is taken
  // as this many: each participant costs one query to Skype, made on the main thread.
  static constexpr int32_t kMaxConferenceParticipants = 25;

  explicit KROCallMonitor(KROSkypeController& skype) : m_Skype(skype) {}

  void handleCallMessages(const std::string& text);
  // Whether the call text is about a call not known yet. Then the call is made and Skype asked
  // about it (updateCallInfo), and `answered` runs once the answers are in: the text is meant to
  // be handled then, after them, as the Skype connection does (KROSkypeController).
  bool askAboutNewCall(const std::string& text, std::function<void()> answered);
  // The call, found or made; a new one is appended and Skype is asked about it.
  KROCall& getCallByCallID(const std::string& callID);
  // Asks Skype for the call's type, status and partner without waiting; each answer is applied
  // as it arrives, and `answered` runs after the last.
  void updateCallInfo(KROCall& call, std::function<void()> answered = {});
  void parseCallInfo(KROCall& call, const std::optional<std::string>& reply);

  bool checkForCallStatusExisting(int32_t status, int32_t typeMask) const;
  bool isAnyCallInProgress() const;
  bool offHookLastestIncomingCall();
  bool onHookLastestCall();
  bool holdInprogressCall();
  bool unholdLatestCall();
  bool onHookCallsByConterenceID(uint32_t conferenceID);
  bool holdCallsByConferenceID(uint32_t conferenceID);
  bool unholdCallsByConferenceID(uint32_t conferenceID);
  std::vector<std::string> inProgressPartners() const;
  std::optional<std::string> lastOutgoingCallHandle() const;

  const std::vector<std::unique_ptr<KROCall>>& calls() const { return m_CallList; }

 private:
  // Applies one "CALL <id> <property> <value>" text (or reply) to a call.
  void apply(KROCall& call, const std::vector<std::string>& words, const std::string& text);
  void send(const std::string& command);
  KROCall* findCall(const std::string& callID) const;

  KROSkypeController& m_Skype;
  std::vector<std::unique_ptr<KROCall>> m_CallList;  // only grows
};

}  // namespace kro
