// The script runner. The suite runs a handful of fixed script texts; this recognises exactly
// those and carries them out:
//   - texts addressed to the Skype client ("Skype", or its regional edition "Nuvoma-Skype"):
//     reopen, activate, close its windows, ask whether it is front-most, press a key code or
//     type one of * # + in it. They are handed, step by step, to the Skype client handler (the
//     Skype client simulator installs one); without a handler they fail, as a script does
//     when its application is missing;
//   - reopen application "tovaCAP": launches the recorder through the workspace, or brings it
//     forward when it runs;
//   - tell application "ScreenSaverEngine" to quit: asks the running screen saver to quit (fails
//     when none runs).
// Any other text fails, as a script that does not compile. Lines are joined by single line
// feeds, with no line feed at the end. Every run is recorded, with its outcome, for tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scripting/Descriptor.h"

namespace scripting {

struct SkypeAction {
  enum class Kind { Reopen, Activate, CloseWindows, IsFrontMost, KeyCode, Keystroke };
  Kind kind;
  std::string application;  // "Skype" or "Nuvoma-Skype"
  int keyCode = 0;          // KeyCode: the virtual key code
  char keystroke = 0;       // Keystroke: '*', '#' or '+'

  bool operator==(const SkypeAction&) const = default;
};

// Carries out one action; nullopt when it failed. IsFrontMost answers with a boolean.
using SkypeClientHandler = std::function<std::optional<Descriptor>(const SkypeAction&)>;
// Installs the handler (an empty function removes it); returns the previous one.
SkypeClientHandler setSkypeClientHandler(SkypeClientHandler handler);

// Runs a script and waits until it has run: its result, or nullopt when it failed to compile
// or to run.
std::optional<Descriptor> run(const std::string& source);

struct ScriptRun {
  std::string source;
  std::optional<Descriptor> result;
};
std::vector<ScriptRun> scriptRuns();
void clearScriptRuns();

}  // namespace scripting
