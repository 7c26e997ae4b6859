#include "simulators/skype/SkypeSimulator.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace skypesim {

using foundation::Clock;
using namespace text;

struct SkypeSimulator::Client {
  ClientId id;
  TextFn notify;
  std::function<void(bool)> runningChanged;
  bool attached = false;
  int protocol = 0;  // as asked for with "PROTOCOL n"; 0 before
};

struct SkypeSimulator::PendingAttach {
  ClientId client;
  TextFn reply;
  std::shared_ptr<foundation::Timer> timer;
};

namespace {

constexpr const char* kOnlineStatuses[] = {"UNKNOWN", "OFFLINE", "ONLINE",    "AWAY",     "NA",
                                           "DND",     "INVISIBLE", "SKYPEME", "SKYPEOUT"};
constexpr const char* kUserStatuses[] = {"UNKNOWN", "ONLINE", "OFFLINE", "SKYPEME", "AWAY",
                                         "NA",      "DND",    "INVISIBLE", "LOGGEDOUT"};

bool validUserProperty(const std::string& property, const std::string& value) {
  if (property == "FULLNAME" || property == "DISPLAYNAME") return true;
  if (property == "ONLINESTATUS") return oneOf(value, kOnlineStatuses);
  if (property == "BUDDYSTATUS") {
    auto status = parseInt(value);
    return status && *status >= 0 && *status <= 3;
  }
  if (property == "IS_CF_ACTIVE") return value == "TRUE" || value == "FALSE";
  return false;
}

}  // namespace

std::string SkypeSimulator::errorText(Error code) {
  const char* text = "";
  switch (code) {
    case kSyntax: text = "General syntax error"; break;
    case kUnknownCommand: text = "Unknown command"; break;
    case kSearchWhat: text = "SEARCH: unknown WHAT"; break;
    case kGetWhat: text = "GET: invalid WHAT"; break;
    case kUnknownUser: text = "Unknown user"; break;
    case kUserProperty: text = "GET USER: invalid property"; break;
    case kSetWhat: text = "SET: invalid WHAT"; break;
    case kInvalidValue: text = "Invalid value"; break;
    case kUnknownCall: text = "Unknown call"; break;
    case kProperty: text = "Invalid property"; break;
    case kWrongStatus: text = "Not possible in the present status"; break;
    case kUnknownChat: text = "Unknown chat"; break;
    case kUnknownGroup: text = "Unknown group"; break;
    case kUnknownVoicemail: text = "Unknown voicemail"; break;
    case kAlterWhat: text = "ALTER: invalid WHAT"; break;
    case kEmptyTarget: text = "Empty target not allowed"; break;
    case kAccessDenied: text = "Access denied"; break;
  }
  return "ERROR " + std::to_string(code) + " " + text;
}

SkypeSimulator::SkypeSimulator() : m_loop(foundation::RunLoop::currentShared()) {}

SkypeSimulator::~SkypeSimulator() {
  for (auto& timer : m_scenarioTimers) timer->invalidate();
  for (auto& pending : m_pendingAttaches) pending.timer->invalidate();
}

// --- clients -----------------------------------------------------------------------------------

SkypeSimulator::ClientId SkypeSimulator::addClient(TextFn notify, std::function<void(bool)> runningChanged) {
  m_clients.push_back({m_nextClient, std::move(notify), std::move(runningChanged)});
  return m_nextClient++;
}

void SkypeSimulator::removeClient(ClientId client) {
  std::erase_if(m_clients, [client](const Client& c) { return c.id == client; });
}

SkypeSimulator::Client* SkypeSimulator::findClient(ClientId id) {
  for (Client& c : m_clients) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

bool SkypeSimulator::isAttached(ClientId client) const {
  for (const Client& c : m_clients) {
    if (c.id == client) return c.attached;
  }
  return false;
}

int SkypeSimulator::protocolOf(ClientId client) const {
  for (const Client& c : m_clients) {
    if (c.id == client) return c.protocol;
  }
  return 0;
}

void SkypeSimulator::record(SkypeTraffic::Direction direction, const std::string& text) {
  m_traffic.push_back({direction, text, Clock::now()});
  if (m_trafficObserver) m_trafficObserver(m_traffic.back());
}

std::vector<std::string> SkypeSimulator::commands() const {
  std::vector<std::string> texts;
  for (const SkypeTraffic& t : m_traffic) {
    if (t.direction == SkypeTraffic::Direction::Command) texts.push_back(t.text);
  }
  return texts;
}

void SkypeSimulator::later(double seconds, std::function<void()> work) {
  std::erase_if(m_scenarioTimers, [](const auto& t) { return !t->isValid(); });
  auto timer = foundation::Timer::make(foundation::seconds(seconds), false,
                                       [work = std::move(work)](foundation::Timer&) { work(); });
  m_scenarioTimers.push_back(timer);
  m_loop->addTimer(timer, foundation::RunLoopMode::Common);
}

void SkypeSimulator::notifyClient(Client& client, const std::string& text) {
  if (client.notify) client.notify(inProtocol(client.protocol, text));
}

void SkypeSimulator::notify(const std::string& text) {
  if (!m_running) return;
  // A copy: a client may go while it is being told.
  std::vector<Client> attached;
  for (const Client& c : m_clients) {
    if (c.attached && c.notify) attached.push_back(c);
  }
  if (attached.empty()) return;
  record(SkypeTraffic::Direction::Notification, text);
  for (Client& c : attached) notifyClient(c, text);
}

// --- commands ----------------------------------------------------------------------------------

void SkypeSimulator::receive(ClientId id, const std::string& command, TextFn reply) {
  record(SkypeTraffic::Direction::Command, command);
  Client* client = findClient(id);
  if (!m_running || !client) {
    reply(errorText(kAccessDenied));
    return;
  }
  bool replied = false;
  std::string answer = handle(*client, command, reply, replied);
  if (replied) return;
  client = findClient(id);
  const int protocol = client ? client->protocol : 0;
  answer = inProtocol(protocol, answer);
  reply(answer);
  // The older clients work from notifications alone: the answer reaches them that way too.
  client = findClient(id);
  if (client && client->attached && speaksOlderProtocol(client->protocol) && m_running) {
    record(SkypeTraffic::Direction::Notification, answer);
    if (client->notify) client->notify(answer);
  }
}

std::string SkypeSimulator::handle(Client& client, const std::string& command, const TextFn& reply, bool& replied) {
  if (command.empty() || hasControlCharacter(command)) return errorText(kSyntax);
  auto [verb, rest] = firstWord(command);
  if (verb == "NAME") {
    if (rest.empty()) return errorText(kSyntax);
    replied = true;
    attach(client.id, reply);
    return {};
  }
  if (!client.attached) return errorText(kAccessDenied);
  if (verb == "PROTOCOL") {
    auto version = parseInt(rest);
    if (!version || *version < 1) return errorText(kSyntax);
    client.protocol = std::min(*version, kProtocol);
    return "PROTOCOL " + std::to_string(client.protocol);
  }
  if (auto answer = olderCommand(command)) return *answer;
  // The older clients end their requests with a blank ("GET USER bob FULLNAME "); it is not part
  // of the request.
  if (verb == "GET") return get(rest.substr(0, rest.find_last_not_of(' ') + 1));
  if (verb == "SET") return set(rest);
  if (verb == "SEARCH") return search(rest);
  if (verb == "ALTER") return alter(rest);
  if (verb == "CALL") return m_calls.place(rest);
  if (verb == "CHAT") {
    auto [what, handles] = firstWord(rest);
    return what == "CREATE" ? m_chats.create(handles) : errorText(kSyntax);
  }
  if (verb == "CHATMESSAGE") return m_chats.post(rest);
  if (verb == "OPEN") return m_chats.open(rest);
  // Bringing the client's window forward shows it; pressing its buttons changes nothing simulated.
  if (command == "FOCUS") {
    m_windowVisible = true;
    return "FOCUS";
  }
  if ((verb == "BTN_PRESSED" || verb == "BTN_RELEASED") && !rest.empty()) return command;
  if (command == "PING") return "PONG";
  return errorText(kUnknownCommand);
}

void SkypeSimulator::attach(ClientId id, const TextFn& reply) {
  if (m_refuseNextAttach) {
    m_refuseNextAttach = false;
    reply(errorText(kAccessDenied));
    return;
  }
  // A new attach starts a new conversation: the client asks for its protocol again.
  auto attached = [this](ClientId id) {
    if (Client* c = findClient(id)) {
      c->attached = true;
      c->protocol = 0;
    }
  };
  if (!m_nextAttachDelay) {
    attached(id);
    reply("OK");
    greet(id);
    return;
  }
  const Clock::duration delay = *m_nextAttachDelay;
  m_nextAttachDelay.reset();
  auto timer = foundation::Timer::make(delay, false, [this, id, attached](foundation::Timer& t) {
    auto it = std::find_if(m_pendingAttaches.begin(), m_pendingAttaches.end(),
                           [&t](const PendingAttach& p) { return p.timer.get() == &t; });
    if (it == m_pendingAttaches.end()) return;
    TextFn reply = std::move(it->reply);
    m_pendingAttaches.erase(it);
    attached(id);
    reply("OK");
    greet(id);
  });
  m_pendingAttaches.push_back({id, reply, timer});
  m_loop->addTimer(timer, foundation::RunLoopMode::Common);
}

void SkypeSimulator::greet(ClientId id) {
  // To the new client only, after the answer to its attach.
  for (const std::string& line :
       {std::string("CONNSTATUS ONLINE"), "CURRENTUSERHANDLE " + m_currentUser, "USERSTATUS " + m_userStatus}) {
    Client* c = findClient(id);
    if (!c || !c->attached || !m_running) break;
    record(SkypeTraffic::Direction::Notification, line);
    notifyClient(*c, line);
  }
}

std::string SkypeSimulator::get(const std::string& what) {
  if (what == "SKYPEVERSION") return "SKYPEVERSION " + m_version;
  if (what == "AUDIO_IN") return "AUDIO_IN " + m_audioIn;
  if (what == "AUDIO_OUT") return "AUDIO_OUT " + m_audioOut;
  if (what == "MUTE") return m_mute ? "MUTE ON" : "MUTE OFF";
  if (what == "CURRENTUSERHANDLE") return "CURRENTUSERHANDLE " + m_currentUser;
  if (what == "USERSTATUS") return "USERSTATUS " + m_userStatus;
  if (what == "CONNSTATUS") return "CONNSTATUS ONLINE";
  auto [object, rest] = firstWord(what);
  if (object == "CALL") return m_calls.get(rest);
  if (object == "GROUP") return m_groups.get(rest);
  if (object == "VOICEMAIL") return m_voicemails.get(rest);
  if (object == "PROFILE") return m_profile.get(rest);
  if (object == "CHAT") return m_chats.get(rest);
  if (object == "CHATMESSAGE") return m_chats.getMessage(rest);
  if (object != "USER") return errorText(kGetWhat);
  auto [handle, property] = firstWord(rest);
  if (handle.empty() || property.empty()) return errorText(kSyntax);
  if (handle == m_currentUser) {
    const auto value = signedInUserProperty(property);
    return value ? "USER " + handle + " " + property + " " + *value : errorText(kUserProperty);
  }
  const SkypeUser* user = findUser(handle);
  if (!user) return errorText(kUnknownUser);
  std::string value;
  if (property == "HANDLE") value = user->handle;
  else if (property == "FULLNAME") value = user->fullName;
  else if (property == "DISPLAYNAME") value = user->displayName;
  else if (property == "ONLINESTATUS") value = user->onlineStatus;
  else if (property == "BUDDYSTATUS") value = std::to_string(user->buddyStatus);
  else if (property == "IS_CF_ACTIVE") value = user->callForwarding ? "TRUE" : "FALSE";
  else return errorText(kUserProperty);
  return "USER " + handle + " " + property + " " + value;
}

std::string SkypeSimulator::set(const std::string& what) {
  auto [property, value] = firstWord(what);
  if (property == "CALL") return m_calls.set(value);
  if (property == "AUDIO_IN") {
    setAudioIn(value);
    return "AUDIO_IN " + m_audioIn;
  }
  if (property == "AUDIO_OUT") {
    setAudioOut(value);
    return "AUDIO_OUT " + m_audioOut;
  }
  if (property == "MUTE") {
    if (value != "ON" && value != "OFF") return errorText(kInvalidValue);
    setMute(value == "ON");
    return "MUTE " + value;
  }
  if (property == "USERSTATUS") {
    if (!setUserStatus(value)) return errorText(kInvalidValue);
    return "USERSTATUS " + m_userStatus;
  }
  return errorText(kSetWhat);
}

std::string SkypeSimulator::alter(const std::string& what) {
  auto [object, rest] = firstWord(what);
  if (object == "CALL") return m_calls.alter(rest);
  if (object == "VOICEMAIL") return m_voicemails.alter(rest);
  return errorText(kAlterWhat);
}

std::string SkypeSimulator::search(const std::string& what) {
  if (auto found = m_calls.search(what)) return *found;
  if (auto found = m_groups.search(what)) return *found;
  if (auto found = m_voicemails.search(what)) return *found;
  if (what != "FRIENDS") return errorText(kSearchWhat);
  std::string list;
  for (const SkypeUser& u : m_users) {
    if (u.buddyStatus != 3 || u.handle == m_currentUser) continue;
    if (!list.empty()) list += ", ";
    list += u.handle;
  }
  return "USERS " + list;
}

// --- attach control and going away ---------------------------------------------------------------

void SkypeSimulator::refuseNextAttach() { m_refuseNextAttach = true; }

void SkypeSimulator::delayNextAttach(Clock::duration delay) { m_nextAttachDelay = delay; }

void SkypeSimulator::goAway() {
  if (!m_running) return;
  m_running = false;
  for (Client& c : m_clients) c.attached = false;
  auto clients = m_clients;
  for (Client& c : clients) {
    if (c.runningChanged) c.runningChanged(false);
  }
  // Told after the clients heard that the client quit, so that they can drop these answers.
  auto pending = std::move(m_pendingAttaches);
  m_pendingAttaches.clear();
  for (auto& p : pending) {
    p.timer->invalidate();
    p.reply(errorText(kAccessDenied));
  }
}

void SkypeSimulator::comeBack() {
  if (m_running) return;
  m_running = true;
  auto clients = m_clients;
  for (Client& c : clients) {
    if (c.runningChanged) c.runningChanged(true);
  }
}

// --- state -------------------------------------------------------------------------------------

SkypeUser* SkypeSimulator::findUser(const std::string& handle) {
  for (SkypeUser& u : m_users) {
    if (u.handle == handle) return &u;
  }
  return nullptr;
}

std::optional<SkypeUser> SkypeSimulator::user(const std::string& handle) const {
  for (const SkypeUser& u : m_users) {
    if (u.handle == handle) return u;
  }
  return std::nullopt;
}

void SkypeSimulator::addUser(const SkypeUser& user) {
  if (user.handle.empty()) return;
  setUserProperty(user.handle, "FULLNAME", user.fullName);
  setUserProperty(user.handle, "DISPLAYNAME", user.displayName);
  setUserProperty(user.handle, "ONLINESTATUS", user.onlineStatus);
  setUserProperty(user.handle, "BUDDYSTATUS", std::to_string(user.buddyStatus));
  setUserProperty(user.handle, "IS_CF_ACTIVE", user.callForwarding ? "TRUE" : "FALSE");
}

bool SkypeSimulator::setUserProperty(const std::string& handle, const std::string& property, const std::string& value) {
  if (handle.empty() || handle.find(' ') != std::string::npos || !validUserProperty(property, value)) return false;
  SkypeUser* user = findUser(handle);
  if (!user) {
    user = &m_users.emplace_back();
    user->handle = handle;
  }
  bool changed = false;
  auto assign = [&changed](auto& field, const auto& newValue) {
    changed = field != newValue;
    field = newValue;
  };
  if (property == "FULLNAME") assign(user->fullName, value);
  else if (property == "DISPLAYNAME") assign(user->displayName, value);
  else if (property == "ONLINESTATUS") assign(user->onlineStatus, value);
  else if (property == "IS_CF_ACTIVE") assign(user->callForwarding, value == "TRUE");
  else assign(user->buddyStatus, *parseInt(value));
  if (changed) notify("USER " + handle + " " + property + " " + value);
  return true;
}

void SkypeSimulator::setVersion(const std::string& version) {
  // The version is read at attach time; no client expects to hear of a change.
  m_version = version;
}

void SkypeSimulator::setCurrentUserHandle(const std::string& handle) {
  if (handle == m_currentUser) return;
  m_currentUser = handle;
  notify("CURRENTUSERHANDLE " + handle);
}

bool SkypeSimulator::setUserStatus(const std::string& status) {
  if (!oneOf(status, kUserStatuses)) return false;
  if (status != m_userStatus) {
    m_userStatus = status;
    notify("USERSTATUS " + status);
  }
  return true;
}

void SkypeSimulator::setAudioIn(const std::string& device) {
  if (device == m_audioIn) return;
  m_audioIn = device;
  notify("AUDIO_IN " + device);
}

void SkypeSimulator::setAudioOut(const std::string& device) {
  if (device == m_audioOut) return;
  m_audioOut = device;
  notify("AUDIO_OUT " + device);
}

void SkypeSimulator::setMute(bool mute) {
  if (mute == m_mute) return;
  m_mute = mute;
  notify(mute ? "MUTE ON" : "MUTE OFF");
}

// --- scenario ----------------------------------------------------------------------------------

std::optional<Action> SkypeSimulator::parseAction(const std::string& action, std::string& error) {
  auto [word, untrimmed] = firstWord(action);
  const std::string rest = trimmed(untrimmed);
  auto bad = [&error](const std::string& why) -> std::optional<Action> {
    error = why;
    return std::nullopt;
  };
  if (word == "notify") {
    if (rest.empty()) return bad("notify needs a text");
    return [this, rest] { notify(rest); };
  }
  if (word == "refuse-attach" && rest.empty()) return [this] { refuseNextAttach(); };
  if (word == "delay-attach") {
    auto seconds = parseSeconds(rest);
    if (!seconds) return bad("delay-attach needs seconds");
    return [this, d = foundation::seconds(*seconds)] { delayNextAttach(d); };
  }
  if (word == "go-away" && rest.empty()) return [this] { goAway(); };
  if (word == "come-back" && rest.empty()) return [this] { comeBack(); };
  if (word == "quit" && rest.empty()) return [this] {
      if (m_quitHandler) m_quitHandler();
    };
  if (word == "SKYPEVERSION" && !rest.empty()) return [this, rest] { setVersion(rest); };
  if (word == "CURRENTUSERHANDLE" && !rest.empty() && rest.find(' ') == std::string::npos)
    return [this, rest] { setCurrentUserHandle(rest); };
  if (word == "USERSTATUS") {
    if (!oneOf(rest, kUserStatuses)) return bad("unknown user status \"" + rest + "\"");
    return [this, rest] { setUserStatus(rest); };
  }
  if (word == "AUDIO_IN") return [this, rest] { setAudioIn(rest); };
  if (word == "AUDIO_OUT") return [this, rest] { setAudioOut(rest); };
  if (word == "MUTE") {
    if (rest != "ON" && rest != "OFF") return bad("MUTE is ON or OFF");
    return [this, on = rest == "ON"] { setMute(on); };
  }
  if (word == "USER") {
    auto [handle, propertyAndValue] = firstWord(rest);
    auto [property, value] = firstWord(propertyAndValue);
    if (handle.empty() || !validUserProperty(property, value))
      return bad("expected USER <handle> FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS|IS_CF_ACTIVE <value>");
    return [this, handle = handle, property = property, value = value] { setUserProperty(handle, property, value); };
  }
  std::optional<ParsedAction> parsed = m_calls.parseAction(word, rest);
  if (!parsed) parsed = m_groups.parseAction(word, rest);
  if (!parsed) parsed = m_voicemails.parseAction(word, rest);
  if (!parsed) parsed = m_profile.parseAction(word, rest);
  if (parsed) {
    if (!parsed->action) return bad(parsed->error);
    return parsed->action;
  }
  return bad("unknown action \"" + action + "\"");
}

std::optional<std::string> SkypeSimulator::apply(const std::string& action) {
  std::string error;
  auto parsed = parseAction(trimmed(action), error);
  if (!parsed) return error;
  (*parsed)();
  return std::nullopt;
}

std::optional<std::string> SkypeSimulator::parseScenarioLine(const std::string& text, ParsedScenario& into) {
  const std::string line = trimmed(text);
  if (line.empty() || line[0] == '#') return std::nullopt;
  std::optional<Clock::duration> at;
  std::string action = line;
  auto [word, rest] = firstWord(line);
  if (word == "at") {
    auto [when, timed] = firstWord(rest);
    auto seconds = parseSeconds(when);
    if (!seconds) return "\"at\" needs seconds";
    at = foundation::seconds(*seconds);
    action = trimmed(timed);
  }
  std::string error;
  auto parsed = parseAction(action, error);
  if (!parsed) return error;
  if (at) into.later.emplace_back(*at, std::move(*parsed));
  else into.now.push_back(std::move(*parsed));
  return std::nullopt;
}

void SkypeSimulator::runScenario(ParsedScenario& parsed) {
  for (Action& a : parsed.now) a();
  for (auto& [delay, a] : parsed.later) {
    auto timer = foundation::Timer::make(delay, false, [a = std::move(a)](foundation::Timer&) { a(); });
    m_scenarioTimers.push_back(timer);
    m_loop->addTimer(timer, foundation::RunLoopMode::Common);
  }
}

std::optional<std::string> SkypeSimulator::loadScenario(const std::string& text) {
  ParsedScenario parsed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (auto error = parseScenarioLine(line, parsed)) return "line " + std::to_string(number) + ": " + *error;
  }
  runScenario(parsed);
  return std::nullopt;
}

}  // namespace skypesim
