#include "controlcenter/screens/SkypeController.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <array>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "platform/foundation/ProcessReset.h"
#include "controlcenter/screens/sortFunctions.h"
#include "platform/foundation/RunLoop.h"

namespace screens {

namespace {

constexpr size_t kKeptTexts = 32;

bool isIncoming(int32_t type) { return type == 0 || type == 2; }
bool isOutgoing(int32_t type) { return type == 1 || type == 3; }

// Takes the entry out, then stores the record when it belongs, all under the map's lock.
void refile(std::mutex& lock, CallMap& map, const std::string& id, const std::shared_ptr<callInfo>& call,
            bool belongs) {
  std::lock_guard<std::mutex> guard(lock);
  map.erase(id);
  if (belongs) map[id] = call;
}

CallMap copyOf(std::mutex& lock, const CallMap& map) {
  std::lock_guard<std::mutex> guard(lock);
  return map;
}

std::vector<std::string> sortedIDsOf(std::mutex& lock, const CallMap& map) {
  std::lock_guard<std::mutex> guard(lock);
  return sortedCallIDs(map);
}

}  // namespace

SkypeController* SkypeController::getInstance() {
  // Process-wide; a test program's reset destroys it, and the next call makes a new one.
  static std::atomic<SkypeController*> instance{nullptr};
  static std::mutex creating;
  if (auto* existing = instance.load(std::memory_order_acquire)) return existing;
  std::lock_guard<std::mutex> guard(creating);
  if (!instance.load()) {
    static const bool hooked = (foundation::addResetHook([] {
                                  // The command sender a finished test gave it is gone already.
                                  if (auto* old = instance.exchange(nullptr)) {
                                    old->setCommandSender(CommandSender());
                                    delete old;
                                  }
                                }),
                                true);
    (void)hooked;
    instance.store(new SkypeController(), std::memory_order_release);
  }
  return instance.load();
}

SkypeController::SkypeController()
    : m_textsInTurn(InTurn::make()), m_reloadsInTurn(InTurn::make()), m_mutesInTurn(InTurn::make()) {
  resetGroups();
}

void SkypeController::resetGroups() {
  m_offlineGroup = std::make_shared<groupInfo>();
  m_onlineGroup = std::make_shared<groupInfo>();
  m_skypeOutGroup = std::make_shared<groupInfo>();
  m_callForwardableGroup = std::make_shared<groupInfo>();
  m_pendingGroup = std::make_shared<groupInfo>();
}

// ------------------------------------------------------------------------------ registration

void SkypeController::setScreenManager(std::shared_ptr<ScreenManager> manager) {
  if (!manager) return;
  m_screenManagers.push_back(manager);
  if (isSkypeAttached())
    manager->onSkypeConnected();
  else
    manager->onSkypeDisconnected();
}

void SkypeController::removeScreenManager(const ScreenManager* manager) {
  std::erase_if(m_screenManagers, [&](const auto& m) { return m.get() == manager; });
}

// ------------------------------------------------------------------------------ attach state

void SkypeController::skypeAttached() {
  // A second attach before the load ran still loads once.
  if (m_loadTimer) m_loadTimer->invalidate();
  m_loadTimer = foundation::Timer::make(foundation::seconds(0.5), false, [this](foundation::Timer&) {
    m_loadTimer.reset();
    updateAllData();
  });
  foundation::RunLoop::current().addTimer(m_loadTimer);
}

void SkypeController::skypeDettached() {
  // A load still pending would mark Skype attached while it is gone.
  if (m_loadTimer) {
    m_loadTimer->invalidate();
    m_loadTimer.reset();
  }
  const auto managers = m_screenManagers;  // a new root may change the registrations
  for (const auto& manager : managers) manager->onSkypeDisconnected();
  m_currentUser.reset();
  m_contacts.clear();
  m_customGroups.clear();
  resetGroups();
  {
    // A history load still running sees the new generation when it would file, and files nothing.
    std::lock_guard<std::mutex> filing(m_filingLock);
    ++m_attachGeneration;
    clearCallMaps();
    std::lock_guard<std::mutex> guard(m_confCallsLocker);
    m_confCalls.clear();
  }
  m_voicemails.clear();
  m_skypeAttached = false;
  abandonSequences();
}

void SkypeController::abandonSequences() {
  // A step still waiting for Skype finishes into a sequence nobody holds, with nothing after it;
  // what it learnt is dropped (the generation has moved on), and the texts and reloads of the
  // next attach do not wait for it. Texts of this attach not yet applied are dropped with it.
  for (auto* turn : {&m_textsInTurn, &m_reloadsInTurn}) {
    (*turn)->cancel();
    *turn = InTurn::make();
  }
  {
    std::lock_guard<std::mutex> filing(m_filingLock);
    m_historyLoading = false;
    m_filedDuringLoad.clear();
  }
}

void SkypeController::clearCallMaps() {
  for (auto [lock, map] : {std::pair{&m_missedCallsLocker, &m_missedCalls}, std::pair{&m_dialedCallsLocker, &m_dialedCalls},
                           std::pair{&m_receivedCallsLocker, &m_receivedCalls}, std::pair{&m_callsLocker, &m_calls}}) {
    std::lock_guard<std::mutex> guard(*lock);
    map->clear();
  }
}

void SkypeController::skypeNotificationReceived(const std::string& text) {
  // Texts that a send on another thread (the history load) causes are applied on the main
  // thread like every other, so the screens and the unlocked containers stay main-thread only.
  if (!foundation::RunLoop::isMainThread()) {
    foundation::RunLoop::main().perform([text] { SkypeController::getInstance()->skypeNotificationReceived(text); });
    return;
  }
  m_texts.push_back(text);
  if (m_texts.size() > kKeptTexts) m_texts.erase(m_texts.begin());
  m_textsInTurn->add([this, text](InTurn::Next next) { applyNotification(text, [next] { next(true); }); });
}

// ------------------------------------------------------------------------------ filing

namespace {

struct Filing {
  bool missed, received, dialed;
};

// Which of the three lists a call belongs in by its type and status.
Filing filingOf(const callInfo& call) {
  const int32_t type = call.type();
  const int32_t status = call.status();
  return {isIncoming(type) && status == 8,
          isIncoming(type) && (status == 7 || status == 9 || status == 11 || status == 13), isOutgoing(type)};
}

}  // namespace

void SkypeController::CallMaps::file(const std::shared_ptr<callInfo>& call) {
  const Text id = call ? call->callID() : std::nullopt;
  if (!id) return;
  const Filing filing = filingOf(*call);
  calls[*id] = call;
  order.push_back(call);
  for (auto [map, belongs] : {std::pair{&missed, filing.missed}, std::pair{&received, filing.received},
                              std::pair{&dialed, filing.dialed}}) {
    map->erase(*id);
    if (belongs) (*map)[*id] = call;
  }
}

void SkypeController::classifyCall(const std::shared_ptr<callInfo>& call) {
  if (!call) return;
  const Text id = call->callID();
  if (!id) return;
  const Filing filing = filingOf(*call);
  std::lock_guard<std::mutex> filingGuard(m_filingLock);
  if (m_historyLoading) m_filedDuringLoad.push_back(*id);
  refile(m_callsLocker, m_calls, *id, call, true);
  refile(m_missedCallsLocker, m_missedCalls, *id, call, filing.missed);
  refile(m_receivedCallsLocker, m_receivedCalls, *id, call, filing.received);
  refile(m_dialedCallsLocker, m_dialedCalls, *id, call, filing.dialed);
  addToConference(*call);
}

void SkypeController::addToConference(const callInfo& call) {
  const Text id = call.callID();
  const Text confID = call.confID();
  if (!id || !confID || *confID == "0") return;
  std::lock_guard<std::mutex> guard(m_confCallsLocker);
  CallIDList& list = m_confCalls[*confID];
  if (std::find(list.begin(), list.end(), *id) == list.end()) list.push_back(*id);
}

void SkypeController::classifyContact(const std::shared_ptr<contactInfo>& contact) {
  if (!contact || !contact->handle()) return;
  const std::string handle = *contact->handle();
  m_contacts.erase(handle);
  for (const auto& group : {m_offlineGroup, m_onlineGroup, m_skypeOutGroup, m_callForwardableGroup, m_pendingGroup})
    group->removeContact(handle);
  if (contact->buddyStatus() == 0 || contact->buddyStatus() == 1) return;  // not a contact
  m_contacts[handle] = contact;

  std::shared_ptr<groupInfo> group;
  switch (contact->status()) {
    case 4:
    case 2:
      group = contact->buddyStatus() != 3      ? m_pendingGroup
              : contact->callForwardable()     ? m_callForwardableGroup
                                               : m_offlineGroup;
      break;
    case 7:
      group = m_skypeOutGroup;
      break;
    default:
      group = m_onlineGroup;
  }
  group->addContact(handle, contact);
  for (const auto& [id, custom] : m_customGroups)
    if (custom->isContactBelongsTo(handle)) custom->addContact(handle, contact);
}

std::optional<CallIDList> SkypeController::relatedConfCalls(const callInfo& call) const {
  const Text confID = call.confID();
  if (!confID) return std::nullopt;
  std::lock_guard<std::mutex> guard(m_confCallsLocker);
  const auto it = m_confCalls.find(*confID);
  if (it == m_confCalls.end()) return std::nullopt;
  return it->second;
}

void SkypeController::removeFromConfCalls(const callInfo& call) {
  const Text confID = call.confID();
  const Text id = call.callID();
  if (!confID || !id) return;
  std::lock_guard<std::mutex> guard(m_confCallsLocker);
  const auto it = m_confCalls.find(*confID);
  if (it != m_confCalls.end()) std::erase(it->second, *id);  // an emptied list stays
}

bool SkypeController::isBehalfCallInConf(const callInfo& call) const {
  const Text confID = call.confID();
  const auto list = relatedConfCalls(call);
  if (list && !list->empty()) return list->front() == call.callID();
  return confID == "0";
}

CallIDList SkypeController::confCallsOrSelf(const callInfo& call) const {
  // An empty list counts as none, so the actions still reach the call itself.
  auto list = relatedConfCalls(call);
  if (list && !list->empty()) return *list;
  const Text id = call.callID();
  return id ? CallIDList{*id} : CallIDList{};
}

// ------------------------------------------------------------------------------ read operations

std::vector<std::string> SkypeController::sortedContactHandles() const { return screens::sortedContactHandles(m_contacts); }
CallMap SkypeController::calls() const { return copyOf(m_callsLocker, m_calls); }
std::shared_ptr<callInfo> SkypeController::knownCall(const std::string& callID) const {
  std::lock_guard<std::mutex> guard(m_callsLocker);
  const auto found = m_calls.find(callID);
  return found == m_calls.end() ? nullptr : found->second;
}
std::shared_ptr<contactInfo> SkypeController::knownContact(const std::string& handle) const {
  const auto found = m_contacts.find(handle);
  return found == m_contacts.end() ? nullptr : found->second;
}
CallMap SkypeController::missedCalls() const { return copyOf(m_missedCallsLocker, m_missedCalls); }
CallMap SkypeController::dialedCalls() const { return copyOf(m_dialedCallsLocker, m_dialedCalls); }
CallMap SkypeController::receivedCalls() const { return copyOf(m_receivedCallsLocker, m_receivedCalls); }
std::vector<std::string> SkypeController::sortedCallIDs() const { return sortedIDsOf(m_callsLocker, m_calls); }
std::vector<std::string> SkypeController::sortedMissedCallIDs() const { return sortedIDsOf(m_missedCallsLocker, m_missedCalls); }
std::vector<std::string> SkypeController::sortedDialedCallIDs() const { return sortedIDsOf(m_dialedCallsLocker, m_dialedCalls); }
std::vector<std::string> SkypeController::sortedReceivedCallIDs() const {
  return sortedIDsOf(m_receivedCallsLocker, m_receivedCalls);
}
std::vector<std::string> SkypeController::sortedVoicemailIDs() const { return screens::sortedVoicemailIDs(m_voicemails); }

// ------------------------------------------------------------------------------ actions

void SkypeController::callFor(const std::string& target) { sendSkypeCommand("CALL " + target); }
void SkypeController::answerFor(const std::string& callID) { sendSkypeCommand("SET CALL " + callID + " STATUS INPROGRESS"); }
void SkypeController::finishCall(const std::string& callID) { sendSkypeCommand("SET CALL " + callID + " STATUS FINISHED"); }
void SkypeController::holdCall(const std::string& callID) { sendSkypeCommand("SET CALL " + callID + " STATUS ONHOLD"); }
void SkypeController::resumeCall(const std::string& callID) { answerFor(callID); }
void SkypeController::playVoicemail(const std::string& voicemailID) {
  sendSkypeCommand("ALTER VOICEMAIL " + voicemailID + " STARTPLAYBACK");
}
void SkypeController::finishPlayingVoicemail(const std::string& voicemailID) {
  sendSkypeCommand("ALTER VOICEMAIL " + voicemailID + " STOPPLAYBACK");
}

void SkypeController::setCurrentUserStauts(int32_t status) {
  // Indexed by the contact status code.
  static constexpr std::array<const char*, 7> kKeywords = {"AWAY", "DND", "INVISIBLE", "NA", "OFFLINE", "ONLINE", "SKYPEME"};
  if (status < 0 || status >= static_cast<int32_t>(kKeywords.size())) return;
  sendSkypeCommand(std::string("SET USERSTATUS ") + kKeywords[status]);
}

void SkypeController::finishCallWithConference(const callInfo& call) {
  for (const auto& id : confCallsOrSelf(call)) finishCall(id);
}
void SkypeController::holdCallWithConference(const callInfo& call) {
  for (const auto& id : confCallsOrSelf(call)) holdCall(id);
}
void SkypeController::resumeCallWithConference(const callInfo& call) {
  for (const auto& id : confCallsOrSelf(call)) resumeCall(id);
}

double SkypeController::PSTNBalance() {
  // Without an answer the screens show a zero balance.
  askForBalance();
  const Text value = valueAfter(m_balance, "PROFILE PSTN_BALANCE");
  if (!value) return 0.0;
  return static_cast<double>(leadingInteger(*value)) / 100.0;
}

Text SkypeController::PSTNBalanceCurrency() {
  askForBalance();
  return valueAfter(m_balanceCurrency, "PROFILE PSTN_BALANCE_CURRENCY");
}

void SkypeController::askForBalance() {
  // The screens draw what Skype last said and ask again; one question at a time, so that the
  // redraw an answer causes asks only once more.
  if (std::exchange(m_balanceAsked, true)) return;
  auto drawing = std::make_shared<bool>(true);  // the asking draw has not finished yet
  auto changed = std::make_shared<bool>(false);
  auto answers = std::make_shared<int>(0);
  auto take = [this, drawing, changed, answers](Text SkypeController::*field, const Text& reply) {
    if (reply != this->*field) {
      this->*field = reply;
      *changed = true;
    }
    if (++*answers < 2) return;
    m_balanceAsked = false;
    // An answer given while the asking draw still runs is in that draw already.
    if (*changed && !*drawing) {
      const auto managers = m_screenManagers;
      for (const auto& manager : managers) manager->updateScreen();
    }
  };
  sendSkypeCommand("GET PROFILE PSTN_BALANCE", [take](const Text& reply) { take(&SkypeController::m_balance, reply); });
  sendSkypeCommand("GET PROFILE PSTN_BALANCE_CURRENCY",
                   [take](const Text& reply) { take(&SkypeController::m_balanceCurrency, reply); });
  *drawing = false;
}

void SkypeController::toggleMute() {
  // The state is read only after the toggle before has set it: two quick presses set it twice.
  m_mutesInTurn->add([this](InTurn::Next next) {
    sendSkypeCommand("GET MUTE", [this, next](const Text& reply) {
      sendSkypeCommand(reply == "MUTE OFF" ? "SET MUTE ON" : "SET MUTE OFF");
      next(true);
    });
  });
}

// ------------------------------------------------------------------------------ Skype traffic

void SkypeController::sendSkypeCommand(const std::string& command, ReplyHandler then) {
  DeferredSender sender;
  {
    std::lock_guard<std::mutex> guard(m_senderLock);
    sender = m_sender;
  }
  // An answer that comes after the model has gone is dropped.
  ReplyHandler guarded;
  if (then) {
    guarded = [self = std::weak_ptr(m_self), then = std::move(then)](const Text& reply) {
      if (self.lock()) then(reply);
    };
  }
  if (sender) {
    sender(command, guarded ? guarded : ReplyHandler([](const Text&) {}));
    return;
  }
  kro::KROControlCenter* center = kro::KROControlCenter::defaultControlCenter();
  if (!center || !center->skypeController()) {
    if (guarded) guarded(std::nullopt);
    return;
  }
  kro::KROSkypeController::ReplyHandler done;
  if (guarded) done = [guarded = std::move(guarded)](const std::optional<std::string>& reply) { guarded(reply); };
  center->skypeController()->sendMessageForReply(command, std::move(done));
}

void SkypeController::setCommandSender(CommandSender sender) {
  DeferredSender deferred;
  if (sender) {
    deferred = [sender = std::move(sender)](const std::string& command, const ReplyHandler& then) { then(sender(command)); };
  }
  setCommandSender(std::move(deferred));
}

void SkypeController::setCommandSender(DeferredSender sender) {
  std::lock_guard<std::mutex> guard(m_senderLock);
  m_sender = std::move(sender);
}

}  // namespace screens
