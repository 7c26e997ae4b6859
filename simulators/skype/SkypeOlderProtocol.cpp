// The simulator's answers in the forms of the older protocol versions (2 and below): the commands
// such clients send that later ones no longer do, and the texts they hear in place of the newer ones.
#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

using namespace text;

std::optional<std::string> SkypeSimulator::olderCommand(const std::string& command) {
  auto [verb, rest] = firstWord(command);
  if (verb == "MUTE") {
    if (rest != "ON" && rest != "OFF") return errorText(kInvalidValue);
    setMute(rest == "ON");
    return command;
  }
  // The hook changes nothing simulated, like the button presses.
  if (verb == "HOOK") {
    if (rest != "ON" && rest != "OFF") return errorText(kInvalidValue);
    return command;
  }
  if (command == "MINIMIZE") {
    m_windowVisible = false;
    return command;
  }
  if (verb == "OPEN") {
    auto [window, handle] = firstWord(rest);
    if (window != "IM") return std::nullopt;
    if (!isHandle(handle)) return errorText(kSyntax);
    return command;
  }
  if (verb == "MESSAGE") return m_chats.message(rest);
  if (verb == "SET") {
    // "SET CALL <id> JOIN_CONFERENCE <master id>", answered in the form of a property set.
    auto [object, idAndRest] = firstWord(rest);
    auto [idText, propertyAndValue] = firstWord(idAndRest);
    auto [property, master] = firstWord(propertyAndValue);
    if (object != "CALL" || property != "JOIN_CONFERENCE") return std::nullopt;
    const std::string answer = m_calls.alter(idText + " JOIN_CONFERENCE " + master);
    if (answer.rfind("ERROR ", 0) == 0) return answer;
    return "CALL " + idText + " JOIN_CONFERENCE " + master;
  }
  return std::nullopt;
}

std::string SkypeSimulator::inProtocol(int protocol, const std::string& text) {
  // Chat messages became CHATMESSAGE objects with protocol 3; before, they were MESSAGE objects.
  static const std::string kNewer = "CHATMESSAGE ";
  if (speaksOlderProtocol(protocol) && text.rfind(kNewer, 0) == 0) return "MESSAGE " + text.substr(kNewer.size());
  return text;
}

}  // namespace skypesim
