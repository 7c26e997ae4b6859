// The simulated client's chats: "CHAT CREATE <handles>" opens (or finds) the chat with exactly
// those partners, "CHATMESSAGE <chat name> <text>" posts to it, and every message is kept for
// tests to read.
//
// Chat names have the client's form: "#<me>/$<partner>;<16 hex digits>" for a dialog with one
// partner, answered "CHAT <name> STATUS DIALOG"; "#<me>/$<16 hex digits>" for several partners,
// answered "CHAT <name> MEMBERS <me> <partner> ...". The digits are derived from the members, so
// a run names its chats the same way every time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace skypesim {

class SkypeSimulator;

struct SkypeChatMessage {
  int id = 0;
  std::string chatName;
  std::string fromHandle;
  std::string body;
  foundation::Clock::time_point at;
};

struct SkypeChat {
  std::string name;
  std::vector<std::string> members;  // the current user first, then the partners as first named
  bool isDialog() const { return members.size() == 2; }
};

class SkypeChats {
 public:
  explicit SkypeChats(SkypeSimulator& simulator) : m_simulator(simulator) {}

  std::string create(const std::string& handles);  // "CHAT CREATE <handles>" (comma-separated)
  std::string post(const std::string& what);       // "CHATMESSAGE <chat name> <text>"
  std::string get(const std::string& what);        // "GET CHAT <name> NAME|STATUS|MEMBERS"
  std::string getMessage(const std::string& what); // "GET CHATMESSAGE <id> BODY|CHATNAME|FROM_HANDLE|STATUS"
  std::string open(const std::string& what);       // "OPEN CHAT <handle>"
  // "MESSAGE <handle> <text>" of the older clients: posts to the dialog with that partner.
  std::string message(const std::string& what);

  const std::vector<SkypeChat>& chats() const { return m_chats; }
  const std::vector<SkypeChatMessage>& messages() const { return m_messages; }
  const SkypeChat* chat(const std::string& name) const;

 private:
  std::string statusReply(const SkypeChat& chat) const;
  SkypeSimulator& m_simulator;
  std::vector<SkypeChat> m_chats;
  std::vector<SkypeChatMessage> m_messages;
};

}  // namespace skypesim
