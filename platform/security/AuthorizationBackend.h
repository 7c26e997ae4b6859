// What lies under the authorization stand-in: a backend obtains the administrator right and runs
// privileged commands with it. One backend serves the process; tests install the simulated one.
#pragma once

#include <memory>

#include "platform/security/Authorization.h"
#include "platform/security/PrivilegedCommand.h"
#include "platform/security/PrivilegedTask.h"

namespace security {

class AuthorizationBackend {
 public:
  virtual ~AuthorizationBackend() = default;

  // Obtains the administrator right: errAuthorizationSuccess, errAuthorizationDenied,
  // errAuthorizationCanceled (the user declined), or errAuthorizationInteractionNotAllowed when
  // the user would have to be asked and may not be.
  virtual OSStatus obtainAdministratorRight(bool interactionAllowed) = 0;
  // Starts the command with the right; *task receives it when started. A tool that cannot be
  // started answers errAuthorizationToolExecuteFailure.
  virtual OSStatus execute(const PrivilegedCommand& command, std::unique_ptr<PrivilegedTask>* task) = 0;
};

// Installs the process's backend (replacing any earlier one).
void installAuthorizationBackend(std::shared_ptr<AuthorizationBackend> backend);
// The process's backend, chosen on first use when none was installed: the simulated one when
// KAVRO_AUTHORIZATION is "simulated", or it is unset and the machine is simulated (KAVRO_HOST
// set); pkexec when KAVRO_AUTHORIZATION is "pkexec", or it is unset and pkexec is installed;
// otherwise the simulated one, with one message on standard error.
std::shared_ptr<AuthorizationBackend> authorizationBackend();

}  // namespace security
