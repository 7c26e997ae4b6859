// The real backend, on polkit's pkexec: obtaining the administrator right runs "pkexec
// /usr/bin/true" (polkit's agent asks the user), and each command runs as "pkexec <equivalent>"
// with its arguments passed directly, never through a shell; polkit may ask again for each one
// unless its policy keeps the authorization. Never used by tests.
#pragma once

#include "platform/security/AuthorizationBackend.h"

namespace security {

class PkexecAuthorization : public AuthorizationBackend {
 public:
  static constexpr const char* kPkexec = "/usr/bin/pkexec";

  // The argument vector that runs the command: pkexec followed by its equivalent.
  static std::vector<std::string> commandLine(const PrivilegedCommand& command);

  OSStatus obtainAdministratorRight(bool interactionAllowed) override;
  OSStatus execute(const PrivilegedCommand& command, std::unique_ptr<PrivilegedTask>* task) override;
};

}  // namespace security
