#include "platform/scripting/Scripting.h"

#include <initializer_list>
#include <mutex>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/workspace/LoginItems.h"
#include "platform/workspace/Workspace.h"

namespace scripting {

namespace {

const char* const kRecorder = "tovaCAP";

// One step of a compiled script: an action of the Skype client, reopening the recorder, or an
// action of the workspace.
struct ReopenRecorder {};
struct QuitApplication {
  std::string name;
};
// The Finder's "if exists POSIX file <path> then <action> end if".
struct IfExists {
  enum class Action { Open, Delete, MakeLoginItem };
  Action action;
  std::string path;
};
struct DeleteLoginItem {
  std::string name;
};
struct Restart {};
// "activate of window <caption>": this program's own window comes forward.
struct ActivateOwnWindow {
  std::string caption;
};
using Step = std::variant<SkypeAction, ReopenRecorder, QuitApplication, IfExists, DeleteLoginItem, Restart,
                          ActivateOwnWindow>;
using Script = std::vector<Step>;

std::mutex& stateLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Shared with the runs under way, so a run takes the handler without copying the function.
std::shared_ptr<const SkypeClientHandler>& handler() {
  static auto* h = new std::shared_ptr<const SkypeClientHandler>;
  return *h;
}
UnknownScriptHandler& unknownHandler() {
  static UnknownScriptHandler* h = new UnknownScriptHandler;
  return *h;
}
std::vector<ScriptRun>& runs() {
  static std::vector<ScriptRun>* r = new std::vector<ScriptRun>;
  return *r;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether `source` is exactly the pieces one after the other (compared in place: the programs run
// their scripts on every key press, and no text is put together to tell which one it is).
bool isExactly(std::string_view source, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!startsWith(source, piece)) return false;
    source.remove_prefix(piece.size());
  }
  return source.empty();
}

// A decimal key code as the suite writes it: no sign, no leading zero, 0 to 127.
std::optional<int> keyCodeOf(const std::string& digits) {
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  const int code = std::stoi(digits);
  return code <= 127 ? std::optional(code) : std::nullopt;
}

std::vector<std::string> splitLines(const std::string& source) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = source.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(source.substr(start, end - start));
  lines.push_back(source.substr(start));
  return lines;
}

// The text between `head` and `tail` when `line` is exactly head + text + tail and the text holds
// no quote, backslash or line end (it sits between double quotes in the script).
std::optional<std::string> quoted(std::string_view line, std::string_view head, std::string_view tail) {
  if (line.size() <= head.size() + tail.size() || !startsWith(line, head) || !endsWith(line, tail))
    return std::nullopt;
  std::string text(line.substr(head.size(), line.size() - head.size() - tail.size()));
  if (text.find_first_of("\"\\\n") != std::string::npos) return std::nullopt;
  return text;
}

// tell application "Finder" / one or more blocks "if exists POSIX file P then / <action on P> /
// end if" / end tell.
std::optional<Script> compileFinderBlocks(const std::vector<std::string>& lines) {
  if (lines.size() < 5 || (lines.size() - 2) % 3 != 0 || lines.front() != "tell application \"Finder\"" ||
      lines.back() != "end tell")
    return std::nullopt;
  Script script;
  for (size_t i = 1; i + 1 < lines.size(); i += 3) {
    const auto path = quoted(lines[i], "if exists POSIX file \"", "\" then");
    if (!path || lines[i + 2] != "end if") return std::nullopt;
    const std::string& action = lines[i + 1];
    const std::string p = "\"" + *path + "\"";
    if (action == "open file POSIX file " + p)
      script.push_back(IfExists{IfExists::Action::Open, *path});
    else if (action == "delete file POSIX file " + p)
      script.push_back(IfExists{IfExists::Action::Delete, *path});
    else if (action == "tell application \"System Events\" to make login item at end with properties {path:" + p +
                           ", hidden:false}")
      script.push_back(IfExists{IfExists::Action::MakeLoginItem, *path});
    else
      return std::nullopt;
  }
  return script;
}

std::optional<Script> compileWorkspaceScript(const std::string& source) {
  if (source == "tell application \"Finder\" to restart") return Script{Restart{}};
  if (auto name = quoted(source, "tell application \"", "\" to quit")) return Script{QuitApplication{*name}};
  if (!startsWith(source, "tell application \"Finder\"\n") && !startsWith(source, "tell application \"System Events\"\n"))
    return std::nullopt;
  const auto lines = splitLines(source);
  if (auto script = compileFinderBlocks(lines)) return script;
  if (lines.size() == 5 && lines[0] == "tell application \"System Events\"" && lines[3] == "end if" &&
      lines[4] == "end tell") {
    const auto name = quoted(lines[1], "if login item \"", "\" exists then");
    if (name && lines[2] == "delete login item \"" + *name + "\"") return Script{DeleteLoginItem{*name}};
  }
  return std::nullopt;
}

// The window scripts of the console: whether the Skype client's front window is visible (two
// blanks before "to", as the console writes it), showing the client's main window, and bringing
// the console's own window forward.
std::optional<Script> compileWindowScript(const std::string& source) {
  using Kind = SkypeAction::Kind;
  for (const char* app : {"Skype", "Nuvoma-Skype"}) {
    if (isExactly(source, {"tell application \"", app, "\"  to get visible of front window"}))
      return Script{SkypeAction{Kind::IsFrontWindowVisible, app}};
    if (isExactly(source, {"tell application \"", app, "\"\nactivate\nset visible of window \"", app, "\u2122\" to true\nend tell"})) {
      SkypeAction show{Kind::ShowWindow, app};
      show.window = std::string(app) + "\u2122";
      return Script{SkypeAction{Kind::Activate, app}, show};
    }
  }
  if (auto caption = quoted(source, "activate of window \"", "\"")) return Script{ActivateOwnWindow{*caption}};
  return std::nullopt;
}

std::optional<Script> compile(const std::string& source) {
  using Kind = SkypeAction::Kind;
  if (auto script = compileWindowScript(source)) return script;
  for (const char* app : {"Skype", "Nuvoma-Skype"}) {
    if (isExactly(source, {"reopen application \"", app, "\""})) return Script{SkypeAction{Kind::Reopen, app}};
    if (isExactly(source, {"activate application \"", app, "\""})) return Script{SkypeAction{Kind::Activate, app}};
  }
  if (source == "quit application \"Skype\"") return Script{SkypeAction{Kind::Quit, "Skype"}};
  if (isExactly(source, {"reopen application \"", kRecorder, "\""})) return Script{ReopenRecorder{}};
  if (isExactly(source, {"activate application \"", kRecorder, "\""})) return Script{ReopenRecorder{}};
  if (source == "tell application \"Skype\"\n close windows\nend tell")
    return Script{SkypeAction{Kind::CloseWindows, "Skype"}};
  if (source == "tell application \"Finder\"\n\tget frontmost of application process \"Skype\"\n\tend tell")
    return Script{SkypeAction{Kind::IsFrontMost, "Skype"}};

  if (auto script = compileWorkspaceScript(source)) return script;

  const std::string_view bringForward = "tell application \"Skype\"\nreopen\nactivate\n";
  if (!startsWith(source, bringForward)) return std::nullopt;
  const std::string_view rest = std::string_view(source).substr(bringForward.size());
  const Script prologue{SkypeAction{Kind::Reopen, "Skype"}, SkypeAction{Kind::Activate, "Skype"}};

  const std::string_view keyCodeHead = "tell application \"System Events\"\nkey code ";
  const std::string_view keyCodeTail = "\nend tell\nend tell";
  if (startsWith(rest, keyCodeHead) && endsWith(rest, keyCodeTail) &&
      rest.size() > keyCodeHead.size() + keyCodeTail.size()) {
    const auto code =
        keyCodeOf(std::string(rest.substr(keyCodeHead.size(), rest.size() - keyCodeHead.size() - keyCodeTail.size())));
    if (!code) return std::nullopt;
    Script script = prologue;
    SkypeAction press{Kind::KeyCode, "Skype"};
    press.keyCode = *code;
    script.push_back(press);
    return script;
  }
  for (char c : {'*', '#', '+'}) {
    if (isExactly(rest, {"tell application \"System Events\" to keystroke \"", std::string_view(&c, 1), "\"\nend tell"})) {
      Script script = prologue;
      SkypeAction type{Kind::Keystroke, "Skype"};
      type.keystroke = c;
      script.push_back(type);
      return script;
    }
  }
  return std::nullopt;
}

// The recorder of this login session is brought forward, or started here: one that runs in
// another session of the user's listens on another bus and shows on another desktop.
std::optional<Descriptor> reopenRecorder() {
  auto& ws = workspace::Workspace::shared();
  if (ws.activateApplication(kRecorder)) return Descriptor();
  return ws.launchApplication(kRecorder) ? std::optional(Descriptor()) : std::nullopt;
}

std::optional<Descriptor> ifExists(const IfExists& step) {
  auto& ws = workspace::Workspace::shared();
  if (!ws.fileExists(step.path)) return Descriptor();
  switch (step.action) {
    case IfExists::Action::Open:
      return ws.openFile(step.path) ? std::optional(Descriptor()) : std::nullopt;
    case IfExists::Action::Delete:
      return ws.removeFile(step.path) ? std::optional(Descriptor()) : std::nullopt;
    case IfExists::Action::MakeLoginItem: {
      // The login item keeps the bundle's path as the system writes it: without a trailing "/".
      std::string path = step.path;
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      return workspace::LoginItems::add(path, false) ? std::optional(Descriptor()) : std::nullopt;
    }
  }
  return std::nullopt;
}

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without deduction guides for aggregates (clang before 17).
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

std::optional<Descriptor> execute(const Script& script) {
  std::shared_ptr<const SkypeClientHandler> skype;
  {
    std::lock_guard lock(stateLock());
    skype = handler();
  }
  auto& ws = workspace::Workspace::shared();
  const auto perform = Overloaded{
      [&](const SkypeAction& action) { return skype ? (*skype)(action) : std::nullopt; },
      [](const ReopenRecorder&) { return reopenRecorder(); },
      [&](const QuitApplication& quit) {
        // As a script of this login session reaches it; one that does not run has nothing to quit.
        ws.terminateApplication(quit.name, workspace::Scope::LoginSession);
        return std::optional(Descriptor());
      },
      [](const IfExists& step) { return ifExists(step); },
      [](const DeleteLoginItem& item) {
        workspace::LoginItems::removeWithName(item.name);
        return std::optional(Descriptor());
      },
      [&](const Restart&) {
        ws.restartComputer();
        return std::optional(Descriptor());
      },
      [&](const ActivateOwnWindow&) {
        ws.setActive(true);
        return std::optional(Descriptor());
      },
  };
  std::optional<Descriptor> result = Descriptor();
  for (const Step& step : script) {
    result = std::visit(perform, step);
    if (!result) return std::nullopt;  // a failing step ends the script
  }
  return result;
}

// The scripts compiled so far, by their text: the programs run a handful of fixed texts, some on
// every key press, and each is compiled once. An entry is never removed, so a run uses it without
// holding the lock; past kCompiledKept texts the others are compiled on every run.
constexpr size_t kCompiledKept = 64;
std::unordered_map<std::string, Script>& compiledScripts() {
  static auto* scripts = new std::unordered_map<std::string, Script>;
  return *scripts;
}

// The compiled script of `source` (kept, or in `uncached`); null when it does not compile.
const Script* compiled(const std::string& source, std::optional<Script>& uncached) {
  {
    std::lock_guard lock(stateLock());
    if (auto it = compiledScripts().find(source); it != compiledScripts().end()) return &it->second;
  }
  uncached = compile(source);
  if (!uncached) return nullptr;
  std::lock_guard lock(stateLock());
  if (compiledScripts().size() >= kCompiledKept) return &*uncached;
  return &compiledScripts().try_emplace(source, std::move(*uncached)).first->second;
}

}  // namespace

SkypeClientHandler setSkypeClientHandler(SkypeClientHandler newHandler) {
  std::lock_guard lock(stateLock());
  SkypeClientHandler previous = handler() ? *handler() : SkypeClientHandler();
  handler() = newHandler ? std::make_shared<const SkypeClientHandler>(std::move(newHandler)) : nullptr;
  return previous;
}

UnknownScriptHandler setUnknownScriptHandler(UnknownScriptHandler newHandler) {
  std::lock_guard lock(stateLock());
  UnknownScriptHandler previous = std::move(unknownHandler());
  unknownHandler() = std::move(newHandler);
  return previous;
}

std::optional<Descriptor> run(const std::string& source) {
  std::optional<Script> uncached;
  const Script* script = compiled(source, uncached);
  if (!script) {
    UnknownScriptHandler unknown;
    {
      std::lock_guard lock(stateLock());
      unknown = unknownHandler();
    }
    if (unknown) unknown(source);
  }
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
