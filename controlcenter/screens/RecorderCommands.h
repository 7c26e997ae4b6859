// The recorder command channel as the screens use it: command texts posted to the recorder,
// and the script that launches the recorder or brings it forward.
#pragma once

#include <functional>
#include <string>

namespace screens {

// Posts "KRORecorderCommand" with the text under "message" to every process of the session.
void sendRecorderCommand(const std::string& text);
// Runs reopen application "tovaCAP" and waits for it (its outcome does not matter: a missing
// recorder simply does not answer), then sends "FOCUS".
void activateRecorderApplication();

// Where command texts go instead of the session bus (tests); an empty function restores the
// bus. Returns the previous channel.
using RecorderCommandChannel = std::function<void(const std::string& text)>;
RecorderCommandChannel setRecorderCommandChannel(RecorderCommandChannel channel);

}  // namespace screens
