#include "platform/security/Authorization.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/security/AuthorizationBackend.h"
#include "platform/security/PkexecAuthorization.h"
#include "platform/security/SimulatedAuthorization.h"

namespace security {

struct AuthorizationOpaqueRef {
  std::set<std::string> rights;
};

namespace {

std::atomic<int> g_references{0};

std::mutex& backendLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::shared_ptr<AuthorizationBackend>& backendSlot() {
  static auto* backend = new std::shared_ptr<AuthorizationBackend>;
  return *backend;
}

std::shared_ptr<AuthorizationBackend> chooseBackend() {
  const char* chosen = std::getenv("KAVRO_AUTHORIZATION");
  const std::string choice = chosen ? chosen : "";
  const char* host = std::getenv("KAVRO_HOST");
  if (choice == "simulated" || (choice.empty() && host && *host)) return std::make_shared<SimulatedAuthorization>();
  if (choice == "pkexec" || (choice.empty() && access(PkexecAuthorization::kPkexec, X_OK) == 0))
    return std::make_shared<PkexecAuthorization>();
  std::fprintf(stderr, "%s is not installed: administrator rights are simulated (nothing runs with privileges)\n",
               PkexecAuthorization::kPkexec);
  return std::make_shared<SimulatedAuthorization>();
}

}  // namespace

void installAuthorizationBackend(std::shared_ptr<AuthorizationBackend> backend) {
  std::lock_guard lock(backendLock());
  backendSlot() = std::move(backend);
}

std::shared_ptr<AuthorizationBackend> authorizationBackend() {
  std::lock_guard lock(backendLock());
  if (!backendSlot()) backendSlot() = chooseBackend();
  return backendSlot();
}

OSStatus AuthorizationCreate(const std::vector<std::string>& rights, AuthorizationFlags flags,
                             AuthorizationRef* authorization) {
  if (!authorization) return errAuthorizationInvalidPointer;
  *authorization = new AuthorizationOpaqueRef;
  ++g_references;
  return rights.empty() ? errAuthorizationSuccess : AuthorizationCopyRights(*authorization, rights, flags);
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const std::vector<std::string>& rights,
                                 AuthorizationFlags flags) {
  if (!authorization) return errAuthorizationInvalidRef;
  for (const std::string& right : rights) {
    if (right != kAuthorizationRightExecute) return errAuthorizationDenied;
    if (authorization->rights.contains(right)) continue;
    if (!(flags & kAuthorizationFlagExtendRights)) return errAuthorizationDenied;
    const OSStatus status =
        authorizationBackend()->obtainAdministratorRight((flags & kAuthorizationFlagInteractionAllowed) != 0);
    if (status != errAuthorizationSuccess) return status;
    authorization->rights.insert(right);
  }
  return errAuthorizationSuccess;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const std::string& pathToTool,
                                            AuthorizationFlags, const std::vector<std::string>& arguments,
                                            std::unique_ptr<PrivilegedTask>* communicationsPipe) {
  if (!authorization) return errAuthorizationInvalidRef;
  if (!authorization->rights.contains(kAuthorizationRightExecute)) return errAuthorizationDenied;
  const auto command = privilegedCommand(pathToTool, arguments);
  if (!command) return errAuthorizationToolExecuteFailure;
  std::unique_ptr<PrivilegedTask> task;
  const OSStatus status = authorizationBackend()->execute(*command, &task);
  if (status == errAuthorizationSuccess && communicationsPipe) *communicationsPipe = std::move(task);
  return status;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags) {
  if (!authorization) return errAuthorizationInvalidRef;
  delete authorization;
  --g_references;
  return errAuthorizationSuccess;
}

int authorizationReferencesInUse() { return g_references.load(); }

}  // namespace security
