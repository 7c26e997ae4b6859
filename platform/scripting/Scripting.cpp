#include "platform/scripting/Scripting.h"

#include <mutex>
#include <variant>

#include "platform/workspace/Workspace.h"

namespace scripting {

namespace {

const char* const kRecorder = "tovaCAP";

// One step of a compiled script: an action of the Skype client, reopening the recorder, or
// telling an application to quit.
struct ReopenRecorder {};
struct QuitApplication {
  std::string name;
};
using Step = std::variant<SkypeAction, ReopenRecorder, QuitApplication>;
using Script = std::vector<Step>;

std::mutex& stateLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
SkypeClientHandler& handler() {
  static SkypeClientHandler* h = new SkypeClientHandler;
  return *h;
}
std::vector<ScriptRun>& runs() {
  static std::vector<ScriptRun>* r = new std::vector<ScriptRun>;
  return *r;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A decimal key code as the suite writes it: no sign, no leading zero, 0 to 127.
std::optional<int> keyCodeOf(const std::string& digits) {
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  const int code = std::stoi(digits);
  return code <= 127 ? std::optional(code) : std::nullopt;
}

std::optional<Script> compile(const std::string& source) {
  using Kind = SkypeAction::Kind;
  for (const char* app : {"Skype", "Nuvoma-Skype"}) {
    const std::string quoted = std::string("\"") + app + "\"";
    if (source == "reopen application " + quoted) return Script{SkypeAction{Kind::Reopen, app}};
    if (source == "activate application " + quoted) return Script{SkypeAction{Kind::Activate, app}};
  }
  if (source == std::string("reopen application \"") + kRecorder + "\"") return Script{ReopenRecorder{}};
  if (source == "tell application \"ScreenSaverEngine\" to quit") return Script{QuitApplication{"ScreenSaverEngine"}};
  if (source == "tell application \"Skype\"\n close windows\nend tell")
    return Script{SkypeAction{Kind::CloseWindows, "Skype"}};
  if (source == "tell application \"Finder\"\n\tget frontmost of application process \"Skype\"\n\tend tell")
    return Script{SkypeAction{Kind::IsFrontMost, "Skype"}};

  const std::string bringForward = "tell application \"Skype\"\nreopen\nactivate\n";
  if (!startsWith(source, bringForward)) return std::nullopt;
  const std::string rest = source.substr(bringForward.size());
  const Script prologue{SkypeAction{Kind::Reopen, "Skype"}, SkypeAction{Kind::Activate, "Skype"}};

  const std::string keyCodeHead = "tell application \"System Events\"\nkey code ";
  const std::string keyCodeTail = "\nend tell\nend tell";
  if (startsWith(rest, keyCodeHead) && endsWith(rest, keyCodeTail) &&
      rest.size() > keyCodeHead.size() + keyCodeTail.size()) {
    const auto code = keyCodeOf(rest.substr(keyCodeHead.size(), rest.size() - keyCodeHead.size() - keyCodeTail.size()));
    if (!code) return std::nullopt;
    Script script = prologue;
    SkypeAction press{Kind::KeyCode, "Skype"};
    press.keyCode = *code;
    script.push_back(press);
    return script;
  }
  for (char c : {'*', '#', '+'}) {
    if (rest == std::string("tell application \"System Events\" to keystroke \"") + c + "\"\nend tell") {
      Script script = prologue;
      SkypeAction type{Kind::Keystroke, "Skype"};
      type.keystroke = c;
      script.push_back(type);
      return script;
    }
  }
  return std::nullopt;
}

std::optional<Descriptor> reopenRecorder() {
  auto& ws = workspace::Workspace::shared();
  if (ws.activateApplication(kRecorder)) return Descriptor();
  return ws.launchApplication(kRecorder) ? std::optional(Descriptor()) : std::nullopt;
}

std::optional<Descriptor> execute(const Script& script) {
  SkypeClientHandler skype;
  {
    std::lock_guard lock(stateLock());
    skype = handler();
  }
  std::optional<Descriptor> result = Descriptor();
  for (const Step& step : script) {
    if (std::holds_alternative<ReopenRecorder>(step))
      result = reopenRecorder();
    else if (const auto* quit = std::get_if<QuitApplication>(&step))
      result = workspace::Workspace::shared().terminateApplication(quit->name) ? std::optional(Descriptor())
                                                                                : std::nullopt;
    else
      result = skype ? skype(std::get<SkypeAction>(step)) : std::nullopt;
    if (!result) return std::nullopt;  // a failing step ends the script
  }
  return result;
}

}  // namespace

SkypeClientHandler setSkypeClientHandler(SkypeClientHandler newHandler) {
  std::lock_guard lock(stateLock());
  SkypeClientHandler previous = std::move(handler());
  handler() = std::move(newHandler);
  return previous;
}

std::optional<Descriptor> run(const std::string& source) {
  const auto script = compile(source);
  std::optional<Descriptor> result = script ? execute(*script) : std::nullopt;
  std::lock_guard lock(stateLock());
  runs().push_back({source, result});
  return result;
}

std::vector<ScriptRun> scriptRuns() {
  std::lock_guard lock(stateLock());
  return runs();
}

void clearScriptRuns() {
  std::lock_guard lock(stateLock());
  runs().clear();
}

}  // namespace scripting
