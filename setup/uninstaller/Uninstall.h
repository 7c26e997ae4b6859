// The uninstaller's plain functions: administrator rights, running applications, files.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/security/Authorization.h"

namespace uninstaller {

constexpr size_t kUserNameSize = 128;
// How long a privileged tool, or an application asked to quit, may take before the removal goes on.
constexpr foundation::Clock::duration kToolTimeout = foundation::seconds(30);
constexpr foundation::Clock::duration kQuitTimeout = foundation::seconds(10);

// Obtains the administrator right into *authorization (created there, to be freed by the caller
// whatever the outcome) and runs the user-name query with it; the name, without its line end,
// goes to `userName` (kUserNameSize bytes, left as it was when the query printed nothing).
// Returns the first failing status, 0 on success.
security::OSStatus requestForAuthorisation(char* userName, security::AuthorizationRef* authorization);

// Whether the application runs in any of this user's login sessions.
bool isApplicationRunning(const std::string& name);
// Asks the application to quit by script, in every session of the user's; the outcome is not
// looked at.
void tellApplicationToQuit(const std::string& name);
bool isFileExist(const std::string& path);
// Deletes an application bundle with the user's own rights (logged); true when deleted.
bool deleteFile(const std::string& path);
// Starts the privileged removal of a folder tree and waits (bounded) for it to end; true when
// the tool was started.
bool deleteDir(const std::string& path, security::AuthorizationRef authorization);

}  // namespace uninstaller
