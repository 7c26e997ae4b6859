// The simulated client's calls: placing and receiving them, their status words as the client
// reports them, the duration ticking each second while a call is up, conferences, DTMF, and the
// call history that every call joins (SEARCH CALLS, newest first; "CALLHISTORYCHANGED").
//
// A call placed with "CALL alice" is answered "CALL <id> STATUS UNPLACED"; then, on the process
// clock, ROUTING at once, RINGING a second later, and what the far side does (by default it
// answers two seconds into the ringing: INPROGRESS). Each user's far side is scriptable
// (`setFarSide`, the scenario's "far-side" line). An incoming call starts as "CALL <id> STATUS
// RINGING" and rings until the user answers or refuses it or the far side gives up (MISSED).
//
// Status changes are notified as "CALL <id> STATUS <word>"; while a call is up, "CALL <id>
// DURATION <s>" every second. A call that ends joins the history: "CALLHISTORYCHANGED" follows
// its last status, and a missed call becomes unseen ("CALL <id> SEEN FALSE").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "simulators/skype/SkypeText.h"

namespace skypesim {

class SkypeSimulator;

struct SkypeCall {
  int id = 0;
  std::string type = "INCOMING_P2P";  // INCOMING_P2P OUTGOING_P2P INCOMING_PSTN OUTGOING_PSTN
  std::string status = "UNPLACED";
  std::string partnerHandle;
  std::string partnerDispName;
  int64_t timestamp = 0;  // seconds since 1970, when the call began
  bool seen = true;
  int confId = 0;         // 0: no conference; else the id of the conference's first call
  std::string dtmf;       // the DTMF keys the user sent, in order
  int64_t duration = 0;   // seconds; for a call that is up it counts on from `answeredAt`
  std::optional<foundation::Clock::time_point> answeredAt;

  bool isIncoming() const { return type.rfind("INCOMING", 0) == 0; }
  bool isPSTN() const { return type.find("PSTN") != std::string::npos; }
};

// What the other side of a call does.
struct SkypeFarSide {
  enum class Reply { Answer, Refuse, Busy, Fail, NoAnswer };
  Reply reply = Reply::Answer;
  double after = 2.0;                 // seconds of ringing before it answers or refuses
  std::optional<double> hangUpAfter;  // seconds into the call when it hangs up by itself
};

class SkypeCalls {
 public:
  // Fixed steps of an outgoing call.
  static constexpr double kRoutingSeconds = 1.0;  // ROUTING -> RINGING (or BUSY, FAILED)

  explicit SkypeCalls(SkypeSimulator& simulator);
  ~SkypeCalls();
  SkypeCalls(const SkypeCalls&) = delete;
  SkypeCalls& operator=(const SkypeCalls&) = delete;

  // --- commands (the text after the keywords named) -----------------------------------------
  std::string place(const std::string& targets);   // "CALL <handle>[, <handle>...]"
  std::string get(const std::string& what);        // "GET CALL <id> <property>"
  std::string set(const std::string& what);        // "SET CALL <id> STATUS|DTMF|SEEN <value>"
  std::string alter(const std::string& what);      // "ALTER CALL <id> ANSWER|HOLD|RESUME|HANGUP|END|DTMF|JOIN_CONFERENCE"
  // "SEARCH CALLS [handle]", "SEARCH ACTIVECALLS", "SEARCH MISSEDCALLS"; nothing when not a call search.
  std::optional<std::string> search(const std::string& what);

  // --- the far side and the world ---------------------------------------------------------
  // A call from the handle (a number starting with "+" or a digit is a PSTN call); its id.
  int incomingCall(const std::string& handle);
  void setFarSide(const std::string& handle, SkypeFarSide farSide);
  // The far side of a live call answers, hangs up, holds or resumes; false when it cannot.
  bool farSideAnswers(int id);
  bool farSideHangsUp(int id);
  bool farSideHolds(int id, bool hold);
  // The latest live call with that partner, if any.
  std::optional<int> liveCallWith(const std::string& handle) const;

  // --- state, as the client reports it ---------------------------------------------------
  // A property in the client's form (TYPE, STATUS, PARTNER_HANDLE, PARTNER_DISPNAME, TIMESTAMP,
  // DURATION, SEEN, CONF_ID); creates the call when its id is new. Real changes are notified.
  bool setProperty(int id, const std::string& property, const std::string& value);
  // Forgets every call that has ended.
  void clearHistory();

  const SkypeCall* call(int id) const;
  // Every call id, newest first (the order of SEARCH CALLS).
  std::vector<int> callIds() const;
  // Told of every status change, after the clients.
  void setStatusObserver(std::function<void(const SkypeCall&)> observer) { m_statusObserver = std::move(observer); }

  // Scenario lines of this area ("CALL <id> <property> <value>", "call-from", "far-side",
  // "answer", "hang-up", "hold", "resume", "clear-history"); nothing when the line is not one.
  std::optional<ParsedAction> parseAction(const std::string& word, const std::string& rest);

  static bool isFinal(const std::string& status);

 private:
  struct Timers;

  SkypeCall* find(int id);
  SkypeCall& create(const std::string& partner, bool incoming);
  int64_t durationOf(const SkypeCall& call) const;
  void changeStatus(SkypeCall& call, const std::string& status);
  // After `seconds` on the process clock, unless the call has ended by then.
  void after(int id, double seconds, std::function<void(SkypeCall&)> step);
  void startOutgoing(int id);
  void ringOutgoing(int id);
  void startTicking(SkypeCall& call);
  std::vector<const SkypeCall*> participants(const SkypeCall& call) const;
  // The user's own actions on a call; an error text, or nothing when done.
  std::optional<std::string> userSetsStatus(SkypeCall& call, const std::string& status);
  std::optional<std::string> userSendsDTMF(SkypeCall& call, const std::string& key);
  std::string joinConference(SkypeCall& call, const std::string& otherId);
  std::string echo(const SkypeCall& call, const std::string& property) const;
  const SkypeFarSide& farSide(const std::string& handle) const;

  SkypeSimulator& m_simulator;
  std::map<int, SkypeCall> m_calls;
  std::map<int, std::unique_ptr<Timers>> m_timers;  // of the live calls
  std::map<std::string, SkypeFarSide> m_farSides;
  std::function<void(const SkypeCall&)> m_statusObserver;
};

}  // namespace skypesim
