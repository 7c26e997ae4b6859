#include "platform/security/SimulatedAuthorization.h"

namespace security {

namespace {

// A tool that was started and never ends: it writes nothing and waits out every time-out.
class EndlessTask : public PrivilegedTask {
 public:
  std::string readOutput(size_t, foundation::Clock::duration timeout) override {
    foundation::Clock::sleepFor(timeout);
    return {};
  }
  std::optional<int> waitUntilExit(foundation::Clock::duration timeout) override {
    foundation::Clock::sleepFor(timeout);
    return std::nullopt;
  }
};

}  // namespace

void SimulatedAuthorization::setRightsOutcome(OSStatus status) {
  std::lock_guard lock(m_lock);
  m_rightsOutcome = status;
}

void SimulatedAuthorization::setUserName(const std::string& name) {
  std::lock_guard lock(m_lock);
  m_userName = name;
}

void SimulatedAuthorization::failToStart(const std::string& toolPath, int times) {
  std::lock_guard lock(m_lock);
  m_failures[toolPath] = times;
}

void SimulatedAuthorization::setNeverEnds(const std::string& toolPath, bool neverEnds) {
  std::lock_guard lock(m_lock);
  m_neverEnds[toolPath] = neverEnds;
}

std::vector<SimulatedAuthorization::Record> SimulatedAuthorization::commands() const {
  std::lock_guard lock(m_lock);
  return m_commands;
}

int SimulatedAuthorization::rightsRequests() const {
  std::lock_guard lock(m_lock);
  return m_rightsRequests;
}

OSStatus SimulatedAuthorization::obtainAdministratorRight(bool interactionAllowed) {
  std::lock_guard lock(m_lock);
  ++m_rightsRequests;
  // Granting the right means asking the user; without interaction it cannot be had.
  if (!interactionAllowed) return errAuthorizationInteractionNotAllowed;
  return m_rightsOutcome;
}

OSStatus SimulatedAuthorization::execute(const PrivilegedCommand& command, std::unique_ptr<PrivilegedTask>* task) {
  std::unique_lock lock(m_lock);
  Record record{command.toolPath, command.arguments, errAuthorizationSuccess, std::nullopt};
  if (int& failures = m_failures[command.toolPath]; failures > 0) {
    --failures;
    record.status = errAuthorizationToolExecuteFailure;
    m_commands.push_back(record);
    return record.status;
  }
  if (m_neverEnds[command.toolPath]) {
    m_commands.push_back(record);
    if (task) *task = std::make_unique<EndlessTask>();
    return errAuthorizationSuccess;
  }
  const std::string userName = m_userName;
  lock.unlock();
  auto outcome = command.carryOut(userName);
  record.exitStatus = outcome.exitStatus;
  lock.lock();
  m_commands.push_back(record);
  if (task) *task = std::make_unique<FinishedTask>(std::move(outcome.output), outcome.exitStatus);
  return errAuthorizationSuccess;
}

}  // namespace security
