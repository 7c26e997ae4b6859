// The Skype client's window, asked and shown by script: its visibility decides what the call key
// sends on the idle screen and in PC mode, and the Skype key shows it while Skype is not attached.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/skype/SkypeManager.h"
#include "platform/scripting/Scripting.h"
#include "platform/workspace/Workspace.h"

namespace kite2 {

namespace {

// The regional edition of the client is addressed when it is installed.
std::string skypeApplicationName() {
  return workspace::Workspace::shared().fileExists("/Applications/Nuvoma-Skype.app") ? "Nuvoma-Skype" : "Skype";
}

}  // namespace

bool SkypeController::_skypeIsMinimize() {
  const auto result =
      scripting::run("tell application \"" + skypeApplicationName() + "\"  to get visible of front window");
  return result && result->booleanValue();  // a failed script counts as not visible
}

void SkypeController::showSkypeWindowByScript() {
  const std::string app = skypeApplicationName();
  // The client may not run at all: its error is of no consequence.
  scripting::run("tell application \"" + app + "\"\nactivate\nset visible of window \"" + app + "\u2122\" to true\nend tell");
}

void SkypeController::skypeWindowKey(const HandsetRecordPtr& record) {
  const auto& manager = record->skypeManager;
  const bool visible = _skypeIsMinimize();
  if (manager) manager->sendAsyncCommand(visible ? "BTN_RELEASED YES" : "FOCUS");
}

}  // namespace kite2
