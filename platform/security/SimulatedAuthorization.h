// The simulated backend: it never gains real privileges. The administrator right is granted (or
// refused, as a test chooses), and each privileged command is recorded and carried out at once
// in this process, inside the root folder (PrivilegedCommand::carryOut); the user-name query
// answers "root" unless told otherwise. Tests can also make a tool fail to start, or start and
// never end (its work left undone).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/AuthorizationBackend.h"

namespace security {

class SimulatedAuthorization : public AuthorizationBackend {
 public:
  struct Record {
    std::string toolPath;
    std::vector<std::string> arguments;
    OSStatus status = errAuthorizationSuccess;  // of the start
    std::optional<int> exitStatus;              // nullopt: not started, or never ends
    bool operator==(const Record&) const = default;
  };

  // What obtaining the administrator right answers (default: granted).
  void setRightsOutcome(OSStatus status);
  // What the user-name query prints (default "root").
  void setUserName(const std::string& name);
  // The next `times` starts of the tool fail with errAuthorizationToolExecuteFailure.
  void failToStart(const std::string& toolPath, int times);
  // Starts of the tool succeed, but it never ends and does nothing.
  void setNeverEnds(const std::string& toolPath, bool neverEnds);

  // Every command started or tried, in order; and how often the right was asked for.
  std::vector<Record> commands() const;
  int rightsRequests() const;

  OSStatus obtainAdministratorRight(bool interactionAllowed) override;
  OSStatus execute(const PrivilegedCommand& command, std::unique_ptr<PrivilegedTask>* task) override;

 private:
  mutable std::mutex m_lock;
  OSStatus m_rightsOutcome = errAuthorizationSuccess;
  std::string m_userName = "root";
  std::map<std::string, int> m_failures;
  std::map<std::string, bool> m_neverEnds;
  std::vector<Record> m_commands;
  int m_rightsRequests = 0;
};

}  // namespace security
