// Every message box of the recorder goes through here. The program installs the toolkit's box
// while it has a display; tests install their own answer; with neither, the text goes to
// standard error and the default button is taken.
#pragma once

#include <functional>
#include <string>

namespace recorder {

enum class recButton { OK, Cancel };

struct recMessage {
  std::string text;
  std::string caption;
  bool withCancel = false;  // OK and Cancel, else OK alone
};

using recMessageHook = std::function<recButton(const recMessage&)>;

// Shows the box modally and returns the button chosen.
recButton recMessageBox(const std::string& text, const std::string& caption = "Message", bool withCancel = false);
// Installs the hook (an empty one restores the default); returns the previous hook.
recMessageHook setMessageBoxHook(recMessageHook hook);

}  // namespace recorder
