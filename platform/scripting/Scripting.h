// The script runner. The suite runs a handful of fixed script texts; this recognises exactly
// those and carries them out:
//   - texts addressed to the Skype client ("Skype", or its regional edition "Nuvoma-Skype"):
//     reopen, activate, quit, close its windows, ask whether it is front-most or whether its
//     front window is visible, show its main window, press a key code or type one of * # + in it. They are handed, step by step, to the Skype client handler (the
//     Skype client simulator installs one); without a handler they fail, as a script does
//     when its application is missing;
//   - activate of window "<caption>": brings this program's own window forward (the window
//     layer is told through the workspace);
//   - reopen application "tovaCAP" and activate application "tovaCAP": launch the recorder
//     through the workspace, or bring it forward when it runs in this login session.
//   - tell application "<Name>" to quit: asks the application running in this login session to
//     quit, the screen saver's "ScreenSaverEngine" among them (nothing when it does not run);
//   - the Finder's blocks "if exists POSIX file <path> then ... end if" that open or delete a
//     bundle, or have System Events make a login item of it; "tell application "Finder" to
//     restart" (recorded by the workspace, never done);
//   - System Events: "if login item <name> exists then delete login item <name> end if".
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
  enum class Kind { Reopen, Activate, Quit, CloseWindows, IsFrontMost, IsFrontWindowVisible, ShowWindow, KeyCode, Keystroke };
  Kind kind;
  std::string application;  // "Skype" or "Nuvoma-Skype"
  int keyCode = 0;          // KeyCode: the virtual key code
  char keystroke = 0;       // Keystroke: '*', '#' or '+'
  std::string window{};     // ShowWindow: the window's name

  bool operator==(const SkypeAction&) const = default;
};

// Carries out one action; nullopt when it failed. IsFrontMost answers with a boolean.
using SkypeClientHandler = std::function<std::optional<Descriptor>(const SkypeAction&)>;
// Installs the handler (an empty function removes it); returns the previous one.
SkypeClientHandler setSkypeClientHandler(SkypeClientHandler handler);

// Runs a script and waits until it has run: its result, or nullopt when it failed to compile
// or to run.
std::optional<Descriptor> run(const std::string& source);

// Told of every text that is none of the suite's scripts, before its run fails. The suite only
// runs fixed texts, so such a text is a mistake of ours, not of the user: the tests install a
// handler that fails the test at once. Returns the previous handler; an empty function removes it.
using UnknownScriptHandler = std::function<void(const std::string& source)>;
UnknownScriptHandler setUnknownScriptHandler(UnknownScriptHandler handler);

struct ScriptRun {
  std::string source;
  std::optional<Descriptor> result;
};
std::vector<ScriptRun> scriptRuns();
void clearScriptRuns();

}  // namespace scripting
