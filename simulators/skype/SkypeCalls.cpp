/*
 * Keeps a table of simulated calls, answers text commands about them and plays the part of the
 * person at the other end. Commands, scenario lines and timers that move a call to another status
 * all go through changeStatus, which updates the call, starts or drops its timers and then sends
 * the notifications. Timers live on the simulator's run loop and carry call ids, not references,
 * so a step looks its call up afresh when it fires. Property lines are formatted by echo, which
 * serves replies and notifications alike. Scenario lines are parsed first and hand back an action
 * to run later.
 */
#include "simulators/skype/SkypeCalls.h"

#include <algorithm>
#include <chrono>

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

using foundation::Clock;
using namespace text;

namespace {

// Words that a scenario may set. The simulation itself produces only part of them: EARLYMEDIA,
// ONHOLD, the TRANSFER and the VM_ words, for example, enter a call only through setProperty.
constexpr const char* kStatuses[] = {
    "UNPLACED",  "ROUTING",      "EARLYMEDIA",  "FAILED",           "RINGING",          "INPROGRESS",
    "ONHOLD",    "LOCALHOLD",    "REMOTEHOLD",  "FINISHED",         "MISSED",           "REFUSED",
    "BUSY",      "CANCELLED",    "TRANSFERRING", "TRANSFERRED",     "VM_BUFFERING_GREETING",
    "VM_PLAYING_GREETING",       "VM_RECORDING", "VM_UPLOADING",    "VM_SENT",          "VM_CANCELLED",
    "VM_FAILED", "WAITING_REDIAL_COMMAND",      "REDIAL_PENDING"};
// Reaching one of these freezes the duration, drops the call's timers and puts the call in the
// history. A new ending word must be added here as well as to kStatuses, or its calls would count
// as live and stay behind in clearHistory.
constexpr const char* kFinalStatuses[] = {"FINISHED",    "MISSED",  "REFUSED",      "BUSY",     "FAILED",
                                          "CANCELLED",   "TRANSFERRED", "VM_SENT",  "VM_CANCELLED", "VM_FAILED"};
// The call is up: the two sides are connected, and its duration counts.
constexpr const char* kUpStatuses[] = {"INPROGRESS", "ONHOLD", "LOCALHOLD", "REMOTEHOLD"};
constexpr const char* kTypes[] = {"INCOMING_P2P", "OUTGOING_P2P", "INCOMING_PSTN", "OUTGOING_PSTN"};
// Holds the keys as one string, so a key is checked by a search for its character; userSendsDTMF
// makes sure first that there is exactly one.
constexpr const char* kDTMFKeys = "0123456789*#";

bool isUp(const std::string& status) { return oneOf(status, kUpStatuses); }
bool isRinging(const std::string& status) { return status == "RINGING" || status == "EARLYMEDIA"; }
// Looks at the first character only: "+4912" and "12ab" both count as numbers, "alice" does not.
bool isPSTNNumber(const std::string& handle) {
  return !handle.empty() && (handle[0] == '+' || (handle[0] >= '0' && handle[0] <= '9'));
}
std::string flag(bool value) { return value ? "TRUE" : "FALSE"; }

// Accepts the two words in capitals only; "true" or "1" gives nothing, which callers treat as an
// invalid value.
std::optional<bool> parseFlag(const std::string& value) {
  if (value == "TRUE") return true;
  if (value == "FALSE") return false;
  return std::nullopt;
}

// Guards setProperty, which dereferences the parsed TIMESTAMP, DURATION and CONF_ID without
// another check. A numeric value accepted here must therefore parse there too. An empty answer
// from validPartnerProperty moves on to the checks below it, and a property that matches nothing
// is refused.
bool validProperty(const std::string& property, const std::string& value) {
  if (property == "TYPE") return oneOf(value, kTypes);
  if (property == "STATUS") return oneOf(value, kStatuses);
  if (auto partner = validPartnerProperty(property, value)) return *partner;
  if (property == "CONF_ID") {
    auto number = parseInt(value);
    return number && *number >= 0;
  }
  if (property == "SEEN") return parseFlag(value).has_value();
  return false;
}

}  // namespace

// The timers of one call. Steps that have fired stay in the list until the call ends, when
// changeStatus invalidates and drops them together.
struct SkypeCalls::Timers {
  std::vector<std::shared_ptr<foundation::Timer>> steps;
  std::shared_ptr<foundation::Timer> tick;
  // The last duration notified. Starting at 0 means that a tick which still finds 0 seconds sends
  // nothing.
  int64_t lastDuration = 0;

  void invalidate() {
    for (auto& t : steps) t->invalidate();
    if (tick) tick->invalidate();
  }
};

SkypeCalls::SkypeCalls(SkypeSimulator& simulator) : m_simulator(simulator) {}

// The callbacks capture `this` and the run loop can outlast this object, so the timers have to be
// invalidated before the members go.
SkypeCalls::~SkypeCalls() {
  for (auto& [id, timers] : m_timers) timers->invalidate();
}

bool SkypeCalls::isFinal(const std::string& status) { return oneOf(status, kFinalStatuses); }

SkypeCall* SkypeCalls::find(int id) {
  auto it = m_calls.find(id);
  return it == m_calls.end() ? nullptr : &it->second;
}

const SkypeCall* SkypeCalls::call(int id) const {
  auto it = m_calls.find(id);
  return it == m_calls.end() ? nullptr : &it->second;
}

// Sorts by timestamp, then by id, both descending. Timestamps are whole seconds, so the id settles
// calls begun within the same second: calls 1 and 2 at 100 and call 3 at 50 give 2, 1, 3.
std::vector<int> SkypeCalls::callIds() const {
  std::vector<const SkypeCall*> calls;
  for (const auto& [id, c] : m_calls) calls.push_back(&c);
  std::sort(calls.begin(), calls.end(), [](const SkypeCall* a, const SkypeCall* b) {
    return a->timestamp != b->timestamp ? a->timestamp > b->timestamp : a->id > b->id;
  });
  std::vector<int> ids;
  for (const SkypeCall* c : calls) ids.push_back(c->id);
  return ids;
}

// Walks the map from the highest id down, so with several live calls to one partner the highest id
// wins, whatever the timestamps say.
std::optional<int> SkypeCalls::liveCallWith(const std::string& handle) const {
  for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
    if (it->second.partnerHandle == handle && !isFinal(it->second.status)) return it->first;
  }
  return std::nullopt;
}

// Returns a reference to a shared default when nothing was set for the handle, so a lookup adds no
// entry to the map.
const SkypeFarSide& SkypeCalls::farSide(const std::string& handle) const {
  static const SkypeFarSide kDefault;
  auto it = m_farSides.find(handle);
  return it == m_farSides.end() ? kDefault : it->second;
}

void SkypeCalls::setFarSide(const std::string& handle, SkypeFarSide farSide) { m_farSides[handle] = farSide; }

// A call that was answered and has not ended is measured from answeredAt, cut down to whole
// seconds: 65.9 seconds gives 65. Time on hold counts, because answeredAt stays set through it.
// Otherwise the stored number is the answer.
int64_t SkypeCalls::durationOf(const SkypeCall& call) const {
  if (!call.answeredAt || isFinal(call.status)) return call.duration;
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *call.answeredAt).count();
}

// Takes the highest id plus one: with calls 1, 2 and 7 in the table the new one is 8, and an empty
// table starts at 1. The reference returned stays valid while other calls are added, as std::map
// does not move its entries.
SkypeCall& SkypeCalls::create(const std::string& partner, bool incoming) {
  SkypeCall c;
  c.id = m_calls.empty() ? 1 : m_calls.rbegin()->first + 1;
  const bool pstn = isPSTNNumber(partner);
  c.type = std::string(incoming ? "INCOMING_" : "OUTGOING_") + (pstn ? "PSTN" : "P2P");
  c.partnerHandle = partner;
  // The display name is preferred, then the full name; for a partner the simulator does not know
  // the field stays empty.
  if (auto user = m_simulator.user(partner)) c.partnerDispName = user->displayName.empty() ? user->fullName : user->displayName;
  c.timestamp = std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
  return m_calls.emplace(c.id, c).first->second;
}

// --- status --------------------------------------------------------------------------------------

void SkypeCalls::changeStatus(SkypeCall& call, const std::string& status) {
  // Setting the present status again does nothing and notifies nobody. Otherwise the call is
  // brought fully up to date before the first notification, so whoever reacts to it by asking
  // about the call sees the new state.
  if (call.status == status) return;
  const int id = call.id;
  // Must be read before the status changes: once the status is final, durationOf returns the
  // stored field instead of the time since the answer.
  const int64_t duration = durationOf(call);
  call.status = status;
  // Runs the first time the call comes up. Going on hold and back leaves answeredAt set, so the
  // count does not restart and no second ticker or hang-up timer is added.
  if (isUp(status) && !call.answeredAt) {
    call.answeredAt = Clock::now();
    startTicking(call);
    if (auto hangUp = farSide(call.partnerHandle).hangUpAfter)
      after(id, *hangUp, [this](SkypeCall& c) { farSideHangsUp(c.id); });
  }
  const bool ended = isFinal(status);
  if (ended) {
    // Stores the length reached, which GET DURATION reports from now on.
    call.duration = duration;
    call.answeredAt.reset();
    if (auto it = m_timers.find(id); it != m_timers.end()) {
      // The run loop keeps a timer that is firing alive until its callback returns.
      it->second->invalidate();
      m_timers.erase(it);
    }
  }
  m_simulator.notify("CALL " + std::to_string(id) + " STATUS " + status);
  if (ended) {
    // Looked up again by id instead of using the reference, so that an entry removed during the
    // notification is skipped. The observer call below does the same.
    SkypeCall* c = find(id);
    if (c && status == "MISSED" && c->isIncoming() && c->seen) {
      c->seen = false;
      m_simulator.notify("CALL " + std::to_string(id) + " SEEN FALSE");
    }
    m_simulator.notify("CALLHISTORYCHANGED");
  }
  if (m_statusObserver) {
    if (const SkypeCall* c = find(id)) m_statusObserver(*c);
  }
}

// Adds a one-shot timer to the call's set, which is created on first use. Delays count from the
// moment of this call, not from the previous step.
void SkypeCalls::after(int id, double seconds, std::function<void(SkypeCall&)> step) {
  auto& timers = m_timers[id];
  if (!timers) timers = std::make_unique<Timers>();
  auto timer = foundation::Timer::make(foundation::seconds(seconds), false,
                                       [this, id, step = std::move(step)](foundation::Timer&) {
                                         // The step gets the call as it is when the timer fires.
                                         // It may have moved on to another live status by then, so
                                         // a step that depends on the status has to check it
                                         // itself.
                                         SkypeCall* c = find(id);
                                         if (c && !isFinal(c->status)) step(*c);
                                       });
  timers->steps.push_back(timer);
  m_simulator.runLoop()->addTimer(timer, foundation::RunLoopMode::Common);
}

void SkypeCalls::startTicking(SkypeCall& call) {
  auto& timers = m_timers[call.id];
  if (!timers) timers = std::make_unique<Timers>();
  // This pointer stays good when m_timers changes, because the Timers object sits behind a
  // unique_ptr, and the tick is invalidated before its owner is erased.
  Timers* owner = timers.get();
  timers->tick = foundation::Timer::make(foundation::seconds(1), true, [this, id = call.id, owner](foundation::Timer&) {
    const SkypeCall* c = find(id);
    if (!c) return;
    const int64_t duration = durationOf(*c);
    // Firing and whole seconds need not line up; a tick that finds the number already sent stays
    // silent.
    if (duration == owner->lastDuration) return;
    owner->lastDuration = duration;
    m_simulator.notify("CALL " + std::to_string(id) + " DURATION " + std::to_string(duration));
  });
  m_simulator.runLoop()->addTimer(timers->tick, foundation::RunLoopMode::Common);
}

// Even ROUTING goes through a timer, with no delay, so that place can return its UNPLACED reply
// before the status moves on. Both delays start now: RINGING is due kRoutingSeconds after placing.
void SkypeCalls::startOutgoing(int id) {
  after(id, 0, [this](SkypeCall& c) { changeStatus(c, "ROUTING"); });
  after(id, kRoutingSeconds, [this](SkypeCall& c) { ringOutgoing(c.id); });
}

// Reads the far side when routing ends, not when the call is placed, so a "far-side" line still
// affects a call that is routing. Busy and Fail end the call without ringing; NoAnswer leaves it
// ringing with no further step.
void SkypeCalls::ringOutgoing(int id) {
  SkypeCall* call = find(id);
  if (!call) return;
  const SkypeFarSide& far = farSide(call->partnerHandle);
  switch (far.reply) {
    case SkypeFarSide::Reply::Busy: changeStatus(*call, "BUSY"); return;
    case SkypeFarSide::Reply::Fail: changeStatus(*call, "FAILED"); return;
    default: break;
  }
  changeStatus(*call, "RINGING");
  if (far.reply == SkypeFarSide::Reply::Answer) {
    after(id, far.after, [this](SkypeCall& c) { farSideAnswers(c.id); });
  } else if (far.reply == SkypeFarSide::Reply::Refuse) {
    after(id, far.after, [this](SkypeCall& c) {
      // The call may have been answered during the wait, through a "far-answers" line for
      // instance; it is then left alone. The answer step needs no such test, since farSideAnswers
      // makes its own.
      if (isRinging(c.status)) changeStatus(c, "REFUSED");
    });
  }
}

int SkypeCalls::incomingCall(const std::string& handle) {
  SkypeCall& call = create(handle, true);
  changeStatus(call, "RINGING");
  return call.id;
}

// Works on outgoing calls only and also accepts one that is still routing, so a scenario need not
// wait for the ringing.
bool SkypeCalls::farSideAnswers(int id) {
  SkypeCall* call = find(id);
  if (!call || call->isIncoming() || !(isRinging(call->status) || call->status == "ROUTING")) return false;
  changeStatus(*call, "INPROGRESS");
  return true;
}

// The final word depends on how far the call got: one that is up, held or not, becomes FINISHED,
// an unanswered incoming one MISSED and an unanswered outgoing one REFUSED.
bool SkypeCalls::farSideHangsUp(int id) {
  SkypeCall* call = find(id);
  if (!call || isFinal(call->status)) return false;
  if (isUp(call->status)) changeStatus(*call, "FINISHED");
  else changeStatus(*call, call->isIncoming() ? "MISSED" : "REFUSED");
  return true;
}

// Moves between INPROGRESS and REMOTEHOLD only. A call the user has put on hold is in LOCALHOLD,
// so the far side can neither hold nor resume it.
bool SkypeCalls::farSideHolds(int id, bool hold) {
  SkypeCall* call = find(id);
  if (!call) return false;
  if (hold && call->status == "INPROGRESS") changeStatus(*call, "REMOTEHOLD");
  else if (!hold && call->status == "REMOTEHOLD") changeStatus(*call, "INPROGRESS");
  else return false;
  return true;
}

// --- the user's actions ----------------------------------------------------------------------------

std::optional<std::string> SkypeCalls::userSetsStatus(SkypeCall& call, const std::string& status) {
  // A reference to the live field, so it shows the new word once changeStatus has run; the tests
  // on it come before that. Asking for INPROGRESS or ONHOLD when the call is already there
  // succeeds silently, while a REMOTEHOLD call refuses both.
  const std::string& now = call.status;
  if (status == "INPROGRESS") {
    // Answering a call that rings here, or taking a held call back.
    if ((call.isIncoming() && isRinging(now)) || now == "ONHOLD" || now == "LOCALHOLD") changeStatus(call, "INPROGRESS");
    else if (now != "INPROGRESS") return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    return std::nullopt;
  }
  if (status == "ONHOLD") {
    // The request word and the resulting status differ: asking for ONHOLD puts the call in
    // LOCALHOLD.
    if (now == "INPROGRESS") changeStatus(call, "LOCALHOLD");
    else if (now != "ONHOLD" && now != "LOCALHOLD") return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    return std::nullopt;
  }
  if (status == "FINISHED") {
    if (isFinal(now)) return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    // Ending a call that never came up refuses it when incoming and cancels it when outgoing:
    // hanging up during ROUTING gives CANCELLED.
    if (isUp(now)) changeStatus(call, "FINISHED");
    else changeStatus(call, call.isIncoming() ? "REFUSED" : "CANCELLED");
    return std::nullopt;
  }
  return SkypeSimulator::errorText(SkypeSimulator::kInvalidValue);
}

std::optional<std::string> SkypeCalls::userSendsDTMF(SkypeCall& call, const std::string& key) {
  // Takes one key at a time, so "12" is refused. The size test comes first because key[0] is read
  // after it, and a bad key is reported as such even when the status is wrong too.
  if (key.size() != 1 || std::string(kDTMFKeys).find(key[0]) == std::string::npos)
    return SkypeSimulator::errorText(SkypeSimulator::kInvalidValue);
  if (call.status != "INPROGRESS") return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
  call.dtmf += key;
  return std::nullopt;
}

// Returns an empty text on success, unlike the optional errors of the other user actions; alter
// converts it.
std::string SkypeCalls::joinConference(SkypeCall& call, const std::string& otherId) {
  auto id = parseInt(otherId);
  SkypeCall* other = id ? find(*id) : nullptr;
  if (!other) return SkypeSimulator::errorText(SkypeSimulator::kUnknownCall);
  if (other == &call || isFinal(call.status) || isFinal(other->status))
    return SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
  // The call joins the other one's conference, or the other's id starts a new one. Joining 5 to 3,
  // when 3 has none, gives both CONF_ID 3; if 3 is already in conference 2, only 5 changes, to 2.
  const int conference = other->confId ? other->confId : other->id;
  for (SkypeCall* c : {other, &call}) {
    if (c->confId == conference) continue;
    c->confId = conference;
    m_simulator.notify(echo(*c, "CONF_ID"));
  }
  return {};
}

// --- commands ------------------------------------------------------------------------------------

std::vector<const SkypeCall*> SkypeCalls::participants(const SkypeCall& call) const {
  std::vector<const SkypeCall*> members;
  // Zero means no conference; without this exit, all calls outside one would count as a single
  // group. The members include the call itself and come in id order, which CONF_PARTICIPANT
  // indexes. Ended calls stay members while they remain in the table.
  if (call.confId == 0) return members;
  for (const auto& [id, c] : m_calls) {
    if (c.confId == call.confId) members.push_back(&c);
  }
  return members;
}

// A property without a value, or one not listed, still yields a line, ending in a space after the
// property name. Deciding which properties may be asked for is left to the caller.
std::string SkypeCalls::echo(const SkypeCall& call, const std::string& property) const {
  std::string value;
  if (property == "TIMESTAMP") value = std::to_string(call.timestamp);
  else if (property == "PARTNER_HANDLE") value = call.partnerHandle;
  else if (property == "PARTNER_DISPNAME") value = call.partnerDispName;
  else if (property == "TYPE") value = call.type;
  else if (property == "STATUS") value = call.status;
  else if (property == "DURATION") value = std::to_string(durationOf(call));
  else if (property == "SEEN") value = flag(call.seen);
  else if (property == "CONF_ID") value = std::to_string(call.confId);
  else if (property == "CONF_PARTICIPANTS_COUNT") value = std::to_string(participants(call).size());
  else if (property == "PSTN_NUMBER") value = call.isPSTN() ? call.partnerHandle : "";
  else if (property == "FAILUREREASON") value = call.status == "FAILED" ? "1" : "0";
  // PSTN_STATUS, SUBJECT: empty.
  return "CALL " + std::to_string(call.id) + " " + property + " " + value;
}

std::string SkypeCalls::place(const std::string& targets) {
  const std::vector<std::string> handles = commaList(targets);
  if (handles.empty()) return SkypeSimulator::errorText(SkypeSimulator::kEmptyTarget);
  // The whole list is checked before a call is created, so one bad handle leaves no half-placed
  // group behind.
  for (const std::string& h : handles) {
    if (!isHandle(h)) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  }
  int first = 0;
  for (const std::string& h : handles) {
    SkypeCall& c = create(h, false);
    if (first == 0) first = c.id;
    // With several targets the first call's id becomes the conference of them all: if 4 was the
    // highest id, "alice, bob" creates 5 and 6, both with CONF_ID 5, and the reply names 5 alone.
    if (handles.size() > 1) c.confId = first;
    startOutgoing(c.id);
  }
  return "CALL " + std::to_string(first) + " STATUS UNPLACED";
}

std::string SkypeCalls::get(const std::string& what) {
  auto [idText, rest] = firstWord(what);
  auto [property, argument] = firstWord(rest);
  auto id = parseInt(idText);
  if (!id || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const SkypeCall* c = call(*id);
  if (!c) return SkypeSimulator::errorText(SkypeSimulator::kUnknownCall);
  if (property == "CONF_PARTICIPANT") {
    auto index = parseInt(argument);
    auto members = participants(*c);
    // Indexes start at 0. The negative test has to precede the cast, which would turn -1 into a
    // huge unsigned number.
    if (!index || *index < 0 || static_cast<size_t>(*index) >= members.size())
      return SkypeSimulator::errorText(SkypeSimulator::kInvalidValue);
    const SkypeCall& m = *members[*index];
    std::string answer = "CALL " + idText + " CONF_PARTICIPANT " + argument + " " + m.partnerHandle + " " + m.type +
                         " " + m.status;
    if (!m.partnerDispName.empty()) answer += " " + m.partnerDispName;
    return answer;
  }
  static constexpr const char* kReadable[] = {"TIMESTAMP", "PARTNER_HANDLE", "PARTNER_DISPNAME", "TYPE",
                                              "STATUS",    "DURATION",       "SEEN",             "CONF_ID",
                                              "CONF_PARTICIPANTS_COUNT",     "PSTN_NUMBER",      "PSTN_STATUS",
                                              "FAILUREREASON", "SUBJECT"};
  // Text left over after the property is refused just like an unknown property.
  if (!argument.empty() || !oneOf(property, kReadable)) return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return echo(*c, property);
}

std::string SkypeCalls::set(const std::string& what) {
  auto [idText, rest] = firstWord(what);
  auto [property, value] = firstWord(rest);
  auto id = parseInt(idText);
  if (!id || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  SkypeCall* c = find(*id);
  if (!c) return SkypeSimulator::errorText(SkypeSimulator::kUnknownCall);
  if (property == "STATUS") {
    if (auto error = userSetsStatus(*c, value)) return *error;
  } else if (property == "DTMF") {
    if (auto error = userSendsDTMF(*c, value)) return *error;
    // Answers here because echo has no value for DTMF.
    return "CALL " + idText + " DTMF " + value;
  } else if (property == "SEEN") {
    // "SET CALL n SEEN" marks it seen, as "SEEN TRUE" does.
    auto seen = value.empty() ? std::optional<bool>(true) : parseFlag(value);
    if (!seen) return SkypeSimulator::errorText(SkypeSimulator::kInvalidValue);
    // Goes through setProperty so that a real change is notified and a repeated one is not.
    setProperty(*id, "SEEN", flag(*seen));
  } else {
    return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  }
  // Found again because the change may have set off callbacks. The reply shows the status reached,
  // not the one asked for: "STATUS ONHOLD" on a running call is answered with LOCALHOLD.
  c = find(*id);
  return c ? echo(*c, property) : SkypeSimulator::errorText(SkypeSimulator::kUnknownCall);
}

// Repeats the request text on success, so the call is not touched again after the action. The
// other actions report through `error`, which stays empty when they succeed.
std::string SkypeCalls::alter(const std::string& what) {
  auto [idText, rest] = firstWord(what);
  auto [action, argument] = firstWord(rest);
  auto id = parseInt(idText);
  if (!id || action.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  SkypeCall* c = find(*id);
  if (!c) return SkypeSimulator::errorText(SkypeSimulator::kUnknownCall);
  std::optional<std::string> error;
  if (action == "ANSWER") {
    // Tested here because userSetsStatus is more lenient: it would also resume a held call, or
    // accept one already INPROGRESS. RESUME below is narrowed for the same reason.
    if (!c->isIncoming() || !isRinging(c->status)) error = SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    else error = userSetsStatus(*c, "INPROGRESS");
  } else if (action == "HOLD") {
    error = userSetsStatus(*c, "ONHOLD");
  } else if (action == "RESUME") {
    if (c->status != "ONHOLD" && c->status != "LOCALHOLD") error = SkypeSimulator::errorText(SkypeSimulator::kWrongStatus);
    else error = userSetsStatus(*c, "INPROGRESS");
  } else if (action == "HANGUP" || action == "END") {
    error = userSetsStatus(*c, "FINISHED");
  } else if (action == "DTMF") {
    error = userSendsDTMF(*c, argument);
  } else if (action == "JOIN_CONFERENCE") {
    std::string failure = joinConference(*c, argument);
    if (!failure.empty()) error = failure;
  } else {
    error = SkypeSimulator::errorText(SkypeSimulator::kAlterWhat);
  }
  return error ? *error : "ALTER CALL " + what;
}

// Picks a filter for the kind asked for, then runs it over callIds, so the results keep that
// order. An empty result means the text is no call search, whereas a bad handle after CALLS is an
// error text.
std::optional<std::string> SkypeCalls::search(const std::string& what) {
  auto [kind, target] = firstWord(what);
  std::function<bool(const SkypeCall&)> wanted;
  if (kind == "CALLS") {
    if (!target.empty() && !isHandle(target)) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
    wanted = [target = target](const SkypeCall& c) { return target.empty() || c.partnerHandle == target; };
  } else if (kind == "ACTIVECALLS" && target.empty()) {
    wanted = [](const SkypeCall& c) { return !isFinal(c.status); };
  } else if (kind == "MISSEDCALLS" && target.empty()) {
    wanted = [](const SkypeCall& c) { return c.status == "MISSED" && !c.seen; };
  } else {
    return std::nullopt;
  }
  std::vector<std::string> ids;
  for (int id : callIds()) {
    // The ids were just taken from m_calls, so at() finds every one of them.
    if (wanted(m_calls.at(id))) ids.push_back(std::to_string(id));
  }
  return "CALLS " + joined(ids);
}

// --- state lines ---------------------------------------------------------------------------------

bool SkypeCalls::setProperty(int id, const std::string& property, const std::string& value) {
  // Checked before the lookup, so a refused value never creates a call. Ids from 1 up are also
  // what lets place use 0 for "no call yet".
  if (id <= 0 || !validProperty(property, value)) return false;
  SkypeCall* c = find(id);
  if (!c) {
    // Starts from the defaults of SkypeCall, an unplaced incoming one, and begins now. Creating it
    // is not notified by itself; the property set next is, if it differs from the default.
    SkypeCall fresh;
    fresh.id = id;
    fresh.timestamp = std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
    c = &m_calls.emplace(id, fresh).first->second;
  }
  if (property == "STATUS") {
    // Takes the same path as the simulation, with its timers and notifications. Setting ROUTING or
    // RINGING this way schedules no further step, so the call stays there until something else
    // moves it.
    changeStatus(*c, value);
    return true;
  }
  // Comparing the formatted lines before and after detects a change in any property without a test
  // per field.
  const std::string before = echo(*c, property);
  if (property == "TYPE") c->type = value;
  else if (property == "PARTNER_HANDLE") c->partnerHandle = value;
  else if (property == "PARTNER_DISPNAME") c->partnerDispName = value;
  else if (property == "TIMESTAMP") c->timestamp = *parseInt64(value);
  else if (property == "SEEN") c->seen = value == "TRUE";
  else if (property == "CONF_ID") c->confId = *parseInt(value);
  else if (property == "DURATION") {
    c->duration = *parseInt64(value);
    // A running call is measured from answeredAt, so the start is moved back to match: setting 90
    // places it 90 seconds ago, and counting goes on from there.
    if (c->answeredAt) c->answeredAt = Clock::now() - std::chrono::seconds(c->duration);
  }
  const std::string after = echo(*c, property);
  if (after != before) m_simulator.notify(after);
  return true;
}

// Live calls stay, and one notification covers all that went. No timers need dropping here, as
// changeStatus did that when the calls ended.
void SkypeCalls::clearHistory() {
  const size_t before = m_calls.size();
  std::erase_if(m_calls, [](const auto& entry) { return isFinal(entry.second.status); });
  if (m_calls.size() != before) m_simulator.notify("CALLHISTORYCHANGED");
}

// Only checks the line and returns an action for later, or an error text; nothing changes while
// parsing. The actions copy the words they need, since `rest` may be gone when they run. An empty
// result means the word belongs to no call action.
std::optional<ParsedAction> SkypeCalls::parseAction(const std::string& word, const std::string& rest) {
  auto bad = [](const std::string& why) { return ParsedAction{{}, why}; };
  if (word == "CALL") {
    return idPropertyLine(
        rest, validProperty,
        "expected CALL <id> TYPE|STATUS|PARTNER_HANDLE|PARTNER_DISPNAME|TIMESTAMP|DURATION|SEEN|CONF_ID <value>",
        [this](int id, const std::string& property, const std::string& value) { setProperty(id, property, value); });
  }
  if (word == "call-from") {
    if (!isHandle(rest)) return bad("call-from needs a handle");
    return ParsedAction{[this, rest] { incomingCall(rest); }, {}};
  }
  using FarAction = bool (SkypeCalls::*)(int);
  static const std::pair<const char*, FarAction> kFarActions[] = {
      {"far-answers", &SkypeCalls::farSideAnswers},
      {"far-hangs-up", &SkypeCalls::farSideHangsUp},
  };
  for (const auto& [name, act] : kFarActions) {
    if (word != name) continue;
    if (!isHandle(rest)) return bad(word + " needs a handle");
    return ParsedAction{[this, rest, act = act] {
                          // The call is looked up when the action runs, so it may have been
                          // created by an earlier line of the same scenario. With no live call for
                          // the handle the line has no effect.
                          if (auto id = liveCallWith(rest)) (this->*act)(*id);
                        },
                        {}};
  }
  if (word == "far-holds" || word == "far-resumes") {
    if (!isHandle(rest)) return bad(word + " needs a handle");
    return ParsedAction{[this, rest, hold = word == "far-holds"] {
                          if (auto id = liveCallWith(rest)) farSideHolds(*id, hold);
                        },
                        {}};
  }
  if (word == "far-side") {
    // far-side <handle> answer|refuse <seconds> [hang-up <seconds>]
    // far-side <handle> busy|fail|no-answer
    const char* usage = "expected far-side <handle> answer|refuse <seconds> [hang-up <seconds>], or busy|fail|no-answer";
    std::vector<std::string> words;
    for (std::string left = rest; !left.empty();) {
      auto [w, more] = firstWord(left);
      if (!w.empty()) words.push_back(w);
      left = more;
    }
    if (words.size() < 2 || !isHandle(words[0])) return bad(usage);
    SkypeFarSide far;
    // Index of the first word after the reply: 2, or 3 when the reply takes seconds.
    size_t next = 2;
    const std::string& reply = words[1];
    if (reply == "answer" || reply == "refuse") {
      auto seconds = words.size() > 2 ? parseSeconds(words[2]) : std::nullopt;
      if (!seconds) return bad(usage);
      far.reply = reply == "answer" ? SkypeFarSide::Reply::Answer : SkypeFarSide::Reply::Refuse;
      far.after = *seconds;
      next = 3;
    } else if (reply == "busy") far.reply = SkypeFarSide::Reply::Busy;
    else if (reply == "fail") far.reply = SkypeFarSide::Reply::Fail;
    else if (reply == "no-answer") far.reply = SkypeFarSide::Reply::NoAnswer;
    else return bad(usage);
    // What follows the reply must be exactly the hang-up pair or nothing. "alice answer 2 hang-up
    // 10" has 5 words and `next` is 3, so words[3] and words[4] are the pair; "alice busy 5" has 3
    // where 2 are expected and is refused.
    if (words.size() == next + 2 && words[next] == "hang-up") {
      auto seconds = parseSeconds(words[next + 1]);
      if (!seconds) return bad(usage);
      far.hangUpAfter = *seconds;
    } else if (words.size() != next) {
      return bad(usage);
    }
    // Replaces the handle's earlier setting as a whole, so a line without hang-up also removes a
    // former hang-up time.
    return ParsedAction{[this, handle = words[0], far] { setFarSide(handle, far); }, {}};
  }
  if (word == "clear-history") {
    if (!rest.empty()) return bad("clear-history takes nothing");
    return ParsedAction{[this] { clearHistory(); }, {}};
  }
  return std::nullopt;
}

}  // namespace skypesim
