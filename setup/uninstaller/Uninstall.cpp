#include "setup/uninstaller/Uninstall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/foundation/Paths.h"
#include "platform/foundation/SystemLog.h"
#include "platform/scripting/Scripting.h"
#include "platform/workspace/Workspace.h"

namespace uninstaller {

using namespace security;

OSStatus requestForAuthorisation(char* userName, AuthorizationRef* authorization) {
  OSStatus status = AuthorizationCreate({}, kAuthorizationFlagDefaults, authorization);
  if (status != errAuthorizationSuccess) return status;
  status = AuthorizationCopyRights(
      *authorization, {kAuthorizationRightExecute},
      kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize);
  if (status != errAuthorizationSuccess) return status;
  std::unique_ptr<PrivilegedTask> pipe;
  status = AuthorizationExecuteWithPrivileges(*authorization, "/usr/bin/id", kAuthorizationFlagDefaults, {"-un"}, &pipe);
  if (status != errAuthorizationSuccess) return status;
  std::string name = pipe->readOutput(kUserNameSize, kToolTimeout);
  pipe->waitUntilExit(kToolTimeout);
  if (!name.empty() && name.back() == '\n') name.pop_back();  // only a real line end goes
  std::memcpy(userName, name.data(), std::min(name.size(), kUserNameSize - 1));
  return errAuthorizationSuccess;
}

bool isApplicationRunning(const std::string& name) {
  // The bundle goes away under every copy of the user's, whichever of the user's sessions runs it.
  return workspace::Workspace::shared().isApplicationRunning(name, workspace::Scope::User);
}

void tellApplicationToQuit(const std::string& name) {
  scripting::run("tell application \"" + name + "\" to quit");
  // A script reaches the copy of this login session; the user's copies in other sessions are
  // asked the same way (SIGTERM), each once.
  workspace::Workspace::shared().terminateApplication(name, workspace::Scope::OtherLoginSessions);
}

bool isFileExist(const std::string& path) {
  // What is there, wherever it leads: removal checks the root separately, so that an item that
  // leaves it is reported instead of passed over.
  try {
    std::error_code ec;
    return std::filesystem::exists(foundation::Paths::map(path), ec);
  } catch (const foundation::PathError&) {
    return false;
  }
}

bool deleteFile(const std::string& path) {
  auto& workspace = workspace::Workspace::shared();
  if (!isFileExist(path)) {
    foundation::systemLog("%s not exist", path.c_str());
    return false;
  }
  if (!workspace.isDeletableFile(path)) {
    foundation::systemLog("unable to delete %s", path.c_str());
    return false;
  }
  foundation::systemLog("%s is able to delete", path.c_str());
  if (workspace.removeFile(path)) {
    foundation::systemLog("%s deleted", path.c_str());
    return true;
  }
  foundation::systemLog("%s delete error", path.c_str());
  return false;
}

bool deleteDir(const std::string& path, AuthorizationRef authorization) {
  std::unique_ptr<PrivilegedTask> pipe;
  if (AuthorizationExecuteWithPrivileges(authorization, "/bin/rm", kAuthorizationFlagDefaults, {"-rf", path}, &pipe) !=
      errAuthorizationSuccess) {
    std::fprintf(stderr, "Unable to delete %s\n", path.c_str());
    return false;
  }
  pipe->waitUntilExit(kToolTimeout);
  return true;
}

}  // namespace uninstaller
