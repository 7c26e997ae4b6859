// System power notices. A client registers with the root power domain, schedules the
// connection's notification port on a run loop, and gets every power message there; messages
// that ask (can the system sleep, it will sleep, a device will power off) wait until each client
// has acknowledged them with allowPowerChange() and the message's argument.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/iokit/IOReturn.h"

namespace iokit {

class NotificationPort;

class PowerConnection : public std::enable_shared_from_this<PowerConnection> {
 public:
  using Callback = std::function<void(uint32_t messageType, intptr_t argument)>;

  // Null (with the status) when the system refuses the registration.
  static std::shared_ptr<PowerConnection> registerForSystemPower(Callback callback, IOReturn* status = nullptr);

  PowerConnection(const PowerConnection&) = delete;
  PowerConnection& operator=(const PowerConnection&) = delete;
  ~PowerConnection();

  const std::shared_ptr<NotificationPort>& notificationPort() const { return m_port; }
  // kIOReturnBadArgument for an argument that names no message waiting for this client.
  IOReturn allowPowerChange(intptr_t argument);
  // No message is delivered after this.
  void deregister();

 private:
  friend class RootDomain;
  PowerConnection(Callback callback, std::shared_ptr<NotificationPort> port);

  const Callback m_callback;
  const std::shared_ptr<NotificationPort> m_port;
  std::atomic<bool> m_registered{true};
};

// The system's side: the backend broadcasts power messages and learns who has acknowledged.
class RootDomain {
 public:
  static RootDomain& shared();

  // Sends the message to every registered client; answers the argument that identifies it.
  intptr_t broadcast(uint32_t messageType);
  // Clients that have not acknowledged the message yet (0 for messages that ask nothing).
  int pendingAcknowledgements(intptr_t argument) const;
  // Waits until every client has acknowledged the message (or left); false when the time ran
  // out first.
  bool waitForAcknowledgements(intptr_t argument, foundation::Clock::duration timeout);
  // The next registrations fail with this status (kIOReturnSuccess: they succeed again).
  void failRegistrations(IOReturn status);

 private:
  friend class PowerConnection;
  IOReturn add(const std::shared_ptr<PowerConnection>& connection);
  void remove(const PowerConnection* connection);
  IOReturn acknowledge(const PowerConnection* connection, intptr_t argument);

  mutable std::mutex m_lock;
  foundation::Condition m_acknowledged;
  IOReturn m_registrationStatus = kIOReturnSuccess;
  std::vector<std::weak_ptr<PowerConnection>> m_connections;
  intptr_t m_nextArgument = 1;
  std::map<intptr_t, std::set<const PowerConnection*>> m_waiting;
};

}  // namespace iokit
