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

// Sends "GET " + the echo and reads the value; absent when the query fails, and also when
// the value is empty and the field does not allow it.
Text query(const char* echoPattern, const std::string& id, bool emptyAllowed) {
  const std::string echo = withID(echoPattern, id);
  Text value = SkypeController::valueAfter(SkypeController::getInstance()->sendSkypeCommand("GET " + echo), echo);
  if (value && value->empty() && !emptyAllowed) return std::nullopt;
  return value;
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
  sendSkypeCommand("PROTOCOL 5");
  updateCurrentUser();
  updateGroups();  // before the contacts: filing a contact adds it to the groups known then
  updateContacts();
  updateVoicemails();
  m_skypeAttached = true;
  const auto managers = m_screenManagers;  // a new root may change the registrations
  for (const auto& manager : managers) manager->onSkypeConnected();

  if (m_historyThread.joinable()) m_historyThread.join();
  m_historyThread = foundation::Thread([this] { updateCalls(); }, "call history");
}

void SkypeController::waitForCallHistory() {
  if (m_historyThread.joinable()) m_historyThread.join();
}

void SkypeController::updateCurrentUser() {
  const Text handle = valueAfter(sendSkypeCommand("GET CURRENTUSERHANDLE"), "CURRENTUSERHANDLE");
  if (hasText(handle)) {
    if (auto user = requestSingleUser(*handle)) m_currentUser = std::move(user);
  }
  if (m_currentUser) {
    foundation::NotificationCenter::defaultCenter().post("SkypeCurrentUserUpdated", m_currentUser);
    return;
  }
  scheduleCurrentUserRetry();
}

void SkypeController::scheduleCurrentUserRetry() {
  if (m_currentUserTimer) return;  // one retry pending at a time
  m_currentUserTimer = foundation::Timer::make(foundation::seconds(1.0), false, [this](foundation::Timer&) {
    m_currentUserTimer.reset();
    updateCurrentUser();
  });
  foundation::RunLoop::main().addTimer(m_currentUserTimer, foundation::RunLoopMode::Default);
}

void SkypeController::updateGroups() {
  const Text value = valueAfter(sendSkypeCommand("SEARCH GROUPS"), "GROUPS");
  if (!value) return;
  for (const auto& id : splitList(*value)) {
    if (auto group = requestSingleGroup(id)) m_customGroups[id] = std::move(group);
  }
}

void SkypeController::updateContacts() {
  const Text value = valueAfter(sendSkypeCommand("SEARCH FRIENDS"), "USERS");
  if (!value) return;
  for (const auto& handle : splitList(*value)) {
    if (auto contact = requestSingleUser(handle)) classifyContact(contact);
  }
}

void SkypeController::updateVoicemails() {
  // The reply is the voicemail list itself: it goes through the same rule as the notification.
  const Text reply = sendSkypeCommand("SEARCH VOICEMAILS");
  if (reply && reply->starts_with("VOICEMAILS ")) onVoicemailList(*reply);
}

void SkypeController::updateCalls() {
  // One reload at a time: the history thread and a change notification on the main thread
  // would otherwise build over each other.
  std::lock_guard<std::mutex> serial(m_historyLoadLock);
  const uint64_t generation = m_attachGeneration;
  {
    std::lock_guard<std::mutex> filing(m_filingLock);
    m_historyLoading = true;
    m_filedDuringLoad.clear();
  }

  const Text value = valueAfter(sendSkypeCommand("SEARCH CALLS"), "CALLS");
  std::vector<std::string> ids;
  if (hasText(value)) {
    ids = splitList(*value);
    sortUsingFunction(ids, callIDSortFunc);
  }
  // The maps stay as they are while the new ones are built: the screens go on reading them, and
  // a known call is taken from them rather than asked for again.
  const CallMap known = calls();
  CallMaps loaded;
  for (const auto& id : ids) {
    if (generation != m_attachGeneration) break;  // Skype went away meanwhile
    const auto it = known.find(id);
    loaded.file(it != known.end() ? it->second : requestSingleCall(id));
  }

  std::lock_guard<std::mutex> filing(m_filingLock);
  m_historyLoading = false;
  if (generation != m_attachGeneration) return;
  installCallMaps(loaded);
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

std::shared_ptr<callInfo> SkypeController::requestSingleCall(const std::string& callID) {
  auto call = std::make_shared<callInfo>();
  call->setCallID(callID);
  const Text timestamp = query("CALL %@ TIMESTAMP", callID, false);
  if (!timestamp) return nullptr;
  call->setTimestamp(timestamp);
  const Text handle = query("CALL %@ PARTNER_HANDLE", callID, false);
  if (!handle) return nullptr;
  call->setPartnerHandle(handle);
  const Text name = query("CALL %@ PARTNER_DISPNAME", callID, true);
  if (!name) return nullptr;
  call->setPartnerName(name->empty() ? handle : name);
  const Text status = query("CALL %@ STATUS", callID, false);
  if (!status) return nullptr;
  call->setStatus(callInfo::statusFromString(*status));
  const Text type = query("CALL %@ TYPE", callID, false);
  if (!type) return nullptr;
  call->setType(callInfo::typeFromString(*type));
  const Text duration = query("CALL %@ DURATION", callID, false);
  if (!duration) return nullptr;
  call->setDuration(integerOf(*duration));
  const Text seen = query("CALL %@ SEEN", callID, false);
  if (!seen) return nullptr;
  call->setSeen(*seen == "TRUE");
  const Text confID = query("CALL %@ CONF_ID", callID, false);
  if (!confID) return nullptr;
  call->setConfID(confID);
  const Text count = query("CALL %@ CONF_PARTICIPANTS_COUNT", callID, false);
  if (!count) return nullptr;
  call->setParticipantsCount(integerOf(*count));
  return call;
}

std::shared_ptr<contactInfo> SkypeController::requestSingleUser(const std::string& handle) {
  auto user = std::make_shared<contactInfo>();
  user->setHandle(handle);
  const Text dispName = query("USER %@ DISPLAYNAME", handle, true);
  if (!dispName) return nullptr;
  user->setDispName(dispName);
  const Text fullName = query("USER %@ FULLNAME", handle, true);
  if (!fullName) return nullptr;
  user->setFullName(fullName);
  const Text status = query("USER %@ ONLINESTATUS", handle, false);
  if (!status) return nullptr;
  user->setStatus(contactInfo::statusFromString(*status));
  const Text buddy = query("USER %@ BUDDYSTATUS", handle, false);
  if (!buddy) return nullptr;
  user->setBuddyStatus(integerOf(*buddy));
  const Text forwarding = query("USER %@ IS_CF_ACTIVE", handle, false);
  if (!forwarding) return nullptr;
  user->setCallForwardable(*forwarding == "TRUE");
  return user;
}

std::shared_ptr<groupInfo> SkypeController::requestSingleGroup(const std::string& groupID) {
  auto group = std::make_shared<groupInfo>();
  group->setHandle(groupID);
  group->setType(groupInfo::kCustomGroup);
  group->setVisible(true);
  const Text type = query("GROUP %@ TYPE", groupID, false);
  if (!type || groupInfo::typeFromString(*type) != groupInfo::kCustomGroup) return nullptr;
  const Text visible = query("GROUP %@ VISIBLE", groupID, false);
  if (!visible || *visible != "TRUE") return nullptr;
  const Text name = query("GROUP %@ DISPLAYNAME", groupID, true);
  if (!name) return nullptr;
  group->setName(name->empty() ? resources::localizedString("IDS_KITE2_UNTITLED") : *name);
  const Text users = query("GROUP %@ USERS", groupID, false);
  if (!users) return nullptr;
  group->setCandidateContacts(splitList(*users));
  return group;
}

std::shared_ptr<vmInfo> SkypeController::requestSingleVoicemail(const std::string& voicemailID) {
  auto voicemail = std::make_shared<vmInfo>();
  voicemail->setVmID(voicemailID);
  const Text timestamp = query("VOICEMAIL %@ TIMESTAMP", voicemailID, false);
  if (!timestamp) return nullptr;
  voicemail->setTimestamp(timestamp);
  const Text handle = query("VOICEMAIL %@ PARTNER_HANDLE", voicemailID, false);
  if (!handle) return nullptr;
  voicemail->setPartnerHandle(handle);
  const Text name = query("VOICEMAIL %@ PARTNER_DISPNAME", voicemailID, true);
  if (!name) return nullptr;
  voicemail->setPartnerName(name->empty() ? handle : name);
  const Text status = query("VOICEMAIL %@ STATUS", voicemailID, false);
  if (!status) return nullptr;
  voicemail->setStatus(vmInfo::statusFromString(*status));
  const Text type = query("VOICEMAIL %@ TYPE", voicemailID, false);
  if (!type) return nullptr;
  voicemail->setType(vmInfo::typeFromString(*type));
  const Text duration = query("VOICEMAIL %@ DURATION", voicemailID, false);
  if (!duration) return nullptr;
  voicemail->setDuration(integerOf(*duration));
  return voicemail;
}

}  // namespace screens
