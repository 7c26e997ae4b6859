#include "simulators/skype/SkypeChats.h"

#include <algorithm>
#include <cstdio>

#include "simulators/skype/SkypeSimulator.h"
#include "simulators/skype/SkypeText.h"

namespace skypesim {

using namespace text;

namespace {

// 64-bit FNV-1a: a stable stand-in for the random part of a chat name.
std::string hexDigest(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

std::string spaced(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

const SkypeChat* SkypeChats::chat(const std::string& name) const {
  for (const SkypeChat& c : m_chats) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string SkypeChats::statusReply(const SkypeChat& chat) const {
  if (chat.isDialog()) return "CHAT " + chat.name + " STATUS DIALOG";
  return "CHAT " + chat.name + " MEMBERS " + spaced(chat.members);
}

std::string SkypeChats::create(const std::string& handles) {
  const std::string me = m_simulator.currentUserHandle();
  std::vector<std::string> members{me};
  for (const std::string& h : commaList(handles)) {
    if (!isHandle(h)) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
    if (std::find(members.begin(), members.end(), h) == members.end()) members.push_back(h);
  }
  if (members.size() < 2) return SkypeSimulator::errorText(SkypeSimulator::kEmptyTarget);
  // The same partners find the same chat.
  auto sameMembers = [&members](const SkypeChat& c) {
    return std::is_permutation(c.members.begin(), c.members.end(), members.begin(), members.end());
  };
  if (auto it = std::find_if(m_chats.begin(), m_chats.end(), sameMembers); it != m_chats.end()) return statusReply(*it);
  std::vector<std::string> sorted(members.begin() + 1, members.end());
  std::sort(sorted.begin(), sorted.end());
  const std::string digits = hexDigest(me + "/" + spaced(sorted));
  SkypeChat chat;
  chat.name = members.size() == 2 ? "#" + me + "/$" + members[1] + ";" + digits : "#" + me + "/$" + digits;
  chat.members = members;
  m_chats.push_back(chat);
  return statusReply(chat);
}

std::string SkypeChats::post(const std::string& what) {
  auto [name, body] = firstWord(what);
  if (name.empty() || trimmed(body).empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  if (!chat(name)) return SkypeSimulator::errorText(SkypeSimulator::kUnknownChat);
  SkypeChatMessage message{static_cast<int>(m_messages.size()) + 1, name, m_simulator.currentUserHandle(), body,
                           foundation::Clock::now()};
  m_messages.push_back(message);
  const std::string id = std::to_string(message.id);
  // The client reports the message sent once it has left, after this answer.
  m_simulator.later(0, [sim = &m_simulator, id] { sim->notify("CHATMESSAGE " + id + " STATUS SENT"); });
  return "CHATMESSAGE " + id + " STATUS SENDING";
}

std::string SkypeChats::get(const std::string& what) {
  auto [name, property] = firstWord(what);
  if (name.empty() || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const SkypeChat* c = chat(name);
  if (!c) return SkypeSimulator::errorText(SkypeSimulator::kUnknownChat);
  std::string value;
  if (property == "NAME") value = c->name;
  else if (property == "STATUS") value = c->isDialog() ? "DIALOG" : "MULTI_SUBSCRIBED";
  else if (property == "MEMBERS") value = spaced(c->members);
  else return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return "CHAT " + name + " " + property + " " + value;
}

std::string SkypeChats::getMessage(const std::string& what) {
  auto [idText, property] = firstWord(what);
  auto id = parseInt(idText);
  if (!id || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  if (*id < 1 || static_cast<size_t>(*id) > m_messages.size()) return SkypeSimulator::errorText(SkypeSimulator::kUnknownChat);
  const SkypeChatMessage& m = m_messages[*id - 1];
  std::string value;
  if (property == "BODY") value = m.body;
  else if (property == "CHATNAME") value = m.chatName;
  else if (property == "FROM_HANDLE") value = m.fromHandle;
  else if (property == "STATUS") value = "SENT";
  else return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return "CHATMESSAGE " + idText + " " + property + " " + value;
}

std::string SkypeChats::message(const std::string& what) {
  auto [handle, body] = firstWord(what);
  if (!isHandle(handle) || trimmed(body).empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const std::string created = create(handle);
  if (created.rfind("ERROR ", 0) == 0) return created;
  for (const SkypeChat& c : m_chats) {
    if (c.isDialog() && c.members[1] == handle) return post(c.name + " " + body);
  }
  return SkypeSimulator::errorText(SkypeSimulator::kUnknownChat);
}

std::string SkypeChats::open(const std::string& what) {
  auto [window, handle] = firstWord(what);
  if (window != "CHAT" || !isHandle(handle)) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  return "OPEN CHAT " + handle;
}

}  // namespace skypesim
