// The data model's loading: the whole load after an attach, the loaders, the single-record
// requests and the rule by which Skype's replies are read.
#include <cstring>
#include <tuple>

#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "controlcenter/screens/sortFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace screens {

namespace {

// "GET CALL %@ STATUS" with the ID in place of "%@".
std::string withID(const char* pattern, const std::string& id) {
  std::string text(pattern);
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, id);
  return text;
}

// One query of a request: "GET " + the echo, its value read by the reply rule. The query fails
// without a value, with an empty one where the field does not allow it, or with one the request
// does not accept.
struct Query {
  const char* echoPattern;
  bool emptyAllowed;
  bool (*accepts)(const std::string& value) = nullptr;
};

using Values = std::vector<std::string>;

// The request's queries for the ID, asked one after another; `done` gets their values, or none
// at the first that fails (the later ones are not sent).
void askInTurn(const std::string& id, std::initializer_list<Query> queries,
               std::function<void(std::optional<Values> values)> done) {
  auto values = std::make_shared<Values>();
  values->reserve(queries.size());
  std::vector<InTurn::Step> steps;
  steps.reserve(queries.size());
  for (const Query& query : queries) {
    steps.push_back([query, echo = withID(query.echoPattern, id), values](InTurn::Next next) {
      SkypeController::getInstance()->sendSkypeCommand("GET " + echo, [query, echo, values, next](const Text& reply) {
        Text value = SkypeController::valueAfter(reply, echo);
        const bool fails = !value || (value->empty() && !query.emptyAllowed) || (query.accepts && !query.accepts(*value));
        if (!fails) values->push_back(std::move(*value));
        next(!fails);
      });
    });
  }
  InTurn::run(std::move(steps), [values, done = std::move(done)](bool completed) {
    if (completed) done(std::move(*values));
    else done(std::nullopt);
  });
}

int32_t integerOf(const std::string& value) { return saturatedInt32(leadingInteger(value)); }

}  // namespace

Text SkypeController::valueAfter(const Text& reply, std::string_view echo) {
  if (!reply) return std::nullopt;
  const auto at = reply->find(echo);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + echo.size() + 1;  // past the separating character
  if (start >= reply->size()) return std::string();
  return reply->substr(start);
}

std::vector<std::string> SkypeController::splitList(std::string_view value) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const auto at = value.find(", ", start);
    if (at == std::string_view::npos) {
      items.emplace_back(value.substr(start));
      return items;
    }
    items.emplace_back(value.substr(start, at - start));
    start = at + 2;
  }
}

// ------------------------------------------------------------------------------ whole load

void SkypeController::updateAllData() {
  const uint64_t generation = m_attachGeneration;
  // Each step goes on only while Skype stays: after a detach the load is given up.
  auto then = [this, generation](InTurn::Next next) { return [this, generation, next] { next(stillAttached(generation)); }; };
  InTurn::run(
      {
          [this, then](InTurn::Next next) { sendSkypeCommand("PROTOCOL 5", [done = then(next)](const Text&) { done(); }); },
          [this, then](InTurn::Next next) { updateCurrentUser(then(next)); },
          // The groups before the contacts: filing a contact adds it to the groups known then.
          [this, then](InTurn::Next next) { updateGroups(then(next)); },
          [this, then](InTurn::Next next) { updateContacts(then(next)); },
          [this, then](InTurn::Next next) { updateVoicemails(then(next)); },
      },
      [this](bool completed) {
        if (!completed) return;
        m_skypeAttached = true;
        const auto managers = m_screenManagers;  // a new root may change the registrations
        for (const auto& manager : managers) manager->onSkypeConnected();
        updateCalls();
      });
}

void SkypeController::updateCurrentUser(Done done) {
  const uint64_t generation = m_attachGeneration;
  auto finish = [this, generation, done](std::shared_ptr<contactInfo> user) {
    if (user && stillAttached(generation)) m_currentUser = std::move(user);
    if (m_currentUser)
      foundation::NotificationCenter::defaultCenter().post("SkypeCurrentUserUpdated", m_currentUser);
    else
      scheduleCurrentUserRetry();
    if (done) done();
  };
  sendSkypeCommand("GET CURRENTUSERHANDLE", [finish](const Text& reply) {
    const Text handle = valueAfter(reply, "CURRENTUSERHANDLE");
    if (hasText(handle))
      requestSingleUser(*handle, finish);
    else
      finish(nullptr);
  });
}

void SkypeController::scheduleCurrentUserRetry() {
  if (m_currentUserTimer) return;  // one retry pending at a time
  m_currentUserTimer = foundation::Timer::make(foundation::seconds(1.0), false, [this](foundation::Timer&) {
    m_currentUserTimer.reset();
    updateCurrentUser();
  });
  foundation::RunLoop::main().addTimer(m_currentUserTimer, foundation::RunLoopMode::Default);
}

void SkypeController::updateGroups(Done done) {
  const uint64_t generation = m_attachGeneration;
  sendSkypeCommand("SEARCH GROUPS", [this, generation, done](const Text& reply) {
    const Text value = valueAfter(reply, "GROUPS");
    if (!value) {
      if (done) done();
      return;
    }
    InTurn::forEach(
        splitList(*value),
        [this, generation](const std::string& id, InTurn::Next next) {
          requestSingleGroup(id, [this, generation, id, next](std::shared_ptr<groupInfo> group) {
            if (!stillAttached(generation)) return next(false);
            if (group) m_customGroups[id] = std::move(group);
            next(true);
          });
        },
        [done](bool completed) {
          if (completed && done) done();
        });
  });
}

void SkypeController::updateContacts(Done done) {
  const uint64_t generation = m_attachGeneration;
  sendSkypeCommand("SEARCH FRIENDS", [this, generation, done](const Text& reply) {
    const Text value = valueAfter(reply, "USERS");
    if (!value) {
      if (done) done();
      return;
    }
    InTurn::forEach(
        splitList(*value),
        [this, generation](const std::string& handle, InTurn::Next next) {
          requestSingleUser(handle, [this, generation, next](std::shared_ptr<contactInfo> contact) {
            if (!stillAttached(generation)) return next(false);
            if (contact) classifyContact(contact);
            next(true);
          });
        },
        [done](bool completed) {
          if (completed && done) done();
        });
  });
}

void SkypeController::updateVoicemails(Done done) {
  // The reply is the voicemail list itself: it goes through the same rule as the notification.
  const uint64_t generation = m_attachGeneration;
  sendSkypeCommand("SEARCH VOICEMAILS", [this, generation, done](const Text& reply) {
    if (reply && reply->starts_with("VOICEMAILS ") && stillAttached(generation)) {
      onVoicemailList(*reply, [done] {
        if (done) done();
      });
      return;
    }
    if (done) done();
  });
}

void SkypeController::updateCalls(Done done) {
  // One reload at a time: two would build over each other.
  m_reloadsInTurn->add([this, done](InTurn::Next next) {
    reloadCalls([done, next] {
      if (done) done();
      next(true);
    });
  });
}

void SkypeController::reloadCalls(Done done) {
  const uint64_t generation = m_attachGeneration;
  {
    std::lock_guard<std::mutex> filing(m_filingLock);
    m_historyLoading = true;
    m_filedDuringLoad.clear();
  }
  sendSkypeCommand("SEARCH CALLS", [this, generation, done](const Text& reply) {
    const Text value = valueAfter(reply, "CALLS");
    std::vector<std::string> ids;
    if (hasText(value)) {
      ids = splitList(*value);
      sortUsingFunction(ids, callIDSortFunc);
    }
    // The maps stay as they are while the new ones are built: the screens go on reading them, and
    // a known call is taken from them rather than asked for again.
    auto loaded = std::make_shared<CallMaps>();
    InTurn::forEach(
        std::move(ids),
        [this, generation, loaded](const std::string& id, InTurn::Next next) {
          if (!stillAttached(generation)) return next(false);  // Skype went away meanwhile
          if (auto known = knownCall(id)) {
            loaded->file(known);
            return next(true);
          }
          requestSingleCall(id, [loaded, next](std::shared_ptr<callInfo> call) {
            loaded->file(call);
            next(true);
          });
        },
        [this, generation, loaded, done](bool) {
          {
            std::lock_guard<std::mutex> filing(m_filingLock);
            // A detach has emptied the maps and ended the reload's bookkeeping already.
            if (stillAttached(generation)) {
              m_historyLoading = false;
              installCallMaps(*loaded);
            }
          }
          if (done) done();
        });
  });
}
void SkypeController::installCallMaps(CallMaps& loaded) {
  // Calls filed while the reload ran (status texts) are newer than what it found: they are
  // filed again with what they hold now. A call the reload did not list (a live one) stays.
  {
    std::lock_guard<std::mutex> guard(m_callsLocker);
    for (const auto& id : m_filedDuringLoad)
      if (const auto it = m_calls.find(id); it != m_calls.end()) loaded.file(it->second);
  }
  m_filedDuringLoad.clear();
  for (auto [lock, map, fresh] : {std::tuple{&m_missedCallsLocker, &m_missedCalls, &loaded.missed},
                                  std::tuple{&m_receivedCallsLocker, &m_receivedCalls, &loaded.received},
                                  std::tuple{&m_dialedCallsLocker, &m_dialedCalls, &loaded.dialed},
                                  std::tuple{&m_callsLocker, &m_calls, &loaded.calls}}) {
    std::lock_guard<std::mutex> guard(*lock);
    map->swap(*fresh);
  }
  // Conferences gain their calls in the order of filing, as the first one filed acts for all.
  for (const auto& call : loaded.order) addToConference(*call);
}

// ------------------------------------------------------------------------------ requests

void SkypeController::requestSingleCall(const std::string& callID, RecordHandler<callInfo> done) {
  askInTurn(callID,
            {{"CALL %@ TIMESTAMP", false},
             {"CALL %@ PARTNER_HANDLE", false},
             {"CALL %@ PARTNER_DISPNAME", true},
             {"CALL %@ STATUS", false},
             {"CALL %@ TYPE", false},
             {"CALL %@ DURATION", false},
             {"CALL %@ SEEN", false},
             {"CALL %@ CONF_ID", false},
             {"CALL %@ CONF_PARTICIPANTS_COUNT", false}},
            [callID, done = std::move(done)](std::optional<Values> v) {
              if (!v) return done(nullptr);
              auto call = std::make_shared<callInfo>();
              call->setCallID(callID);
              call->setTimestamp((*v)[0]);
              call->setPartnerHandle((*v)[1]);
              call->setPartnerName((*v)[2].empty() ? (*v)[1] : (*v)[2]);
              call->setStatus(callInfo::statusFromString((*v)[3]));
              call->setType(callInfo::typeFromString((*v)[4]));
              call->setDuration(integerOf((*v)[5]));
              call->setSeen((*v)[6] == "TRUE");
              call->setConfID((*v)[7]);
              call->setParticipantsCount(integerOf((*v)[8]));
              done(std::move(call));
            });
}

void SkypeController::requestSingleUser(const std::string& handle, RecordHandler<contactInfo> done) {
  askInTurn(handle,
            {{"USER %@ DISPLAYNAME", true},
             {"USER %@ FULLNAME", true},
             {"USER %@ ONLINESTATUS", false},
             {"USER %@ BUDDYSTATUS", false},
             {"USER %@ IS_CF_ACTIVE", false}},
            [handle, done = std::move(done)](std::optional<Values> v) {
              if (!v) return done(nullptr);
              auto user = std::make_shared<contactInfo>();
              user->setHandle(handle);
              user->setDispName((*v)[0]);
              user->setFullName((*v)[1]);
              user->setStatus(contactInfo::statusFromString((*v)[2]));
              user->setBuddyStatus(integerOf((*v)[3]));
              user->setCallForwardable((*v)[4] == "TRUE");
              done(std::move(user));
            });
}

void SkypeController::requestSingleGroup(const std::string& groupID, RecordHandler<groupInfo> done) {
  askInTurn(groupID,
            {{"GROUP %@ TYPE", false,
              [](const std::string& type) { return groupInfo::typeFromString(type) == groupInfo::kCustomGroup; }},
             {"GROUP %@ VISIBLE", false, [](const std::string& visible) { return visible == "TRUE"; }},
             {"GROUP %@ DISPLAYNAME", true},
             {"GROUP %@ USERS", false}},
            [groupID, done = std::move(done)](std::optional<Values> v) {
              if (!v) return done(nullptr);
              auto group = std::make_shared<groupInfo>();
              group->setHandle(groupID);
              group->setType(groupInfo::kCustomGroup);
              group->setVisible(true);
              group->setName((*v)[2].empty() ? resources::localizedString("IDS_KITE2_UNTITLED") : (*v)[2]);
              group->setCandidateContacts(splitList((*v)[3]));
              done(std::move(group));
            });
}

void SkypeController::requestSingleVoicemail(const std::string& voicemailID, RecordHandler<vmInfo> done) {
  askInTurn(voicemailID,
            {{"VOICEMAIL %@ TIMESTAMP", false},
             {"VOICEMAIL %@ PARTNER_HANDLE", false},
             {"VOICEMAIL %@ PARTNER_DISPNAME", true},
             {"VOICEMAIL %@ STATUS", false},
             {"VOICEMAIL %@ TYPE", false},
             {"VOICEMAIL %@ DURATION", false}},
            [voicemailID, done = std::move(done)](std::optional<Values> v) {
              if (!v) return done(nullptr);
              auto voicemail = std::make_shared<vmInfo>();
              voicemail->setVmID(voicemailID);
              voicemail->setTimestamp((*v)[0]);
              voicemail->setPartnerHandle((*v)[1]);
              voicemail->setPartnerName((*v)[2].empty() ? (*v)[1] : (*v)[2]);
              voicemail->setStatus(vmInfo::statusFromString((*v)[3]));
              voicemail->setType(vmInfo::typeFromString((*v)[4]));
              voicemail->setDuration(integerOf((*v)[5]));
              done(std::move(voicemail));
            });
}

}  // namespace screens
