/*
 * Sends system power messages to registered clients and tracks which of them still owe an answer.
 * A broadcast draws a fresh argument, gathers the live clients under the domain's lock and queues
 * a call on each client's notification port; the client answers by handing the argument back,
 * which strikes it off the waiting set. The domain holds connections weakly, so a client that is
 * dropped or deregistered stops counting, and waiters look again after an answer or a departure.
 */
#include "platform/iokit/PowerConnection.h"

#include <algorithm>

#include "platform/iokit/DefaultBackend.h"
#include "platform/iokit/NotificationPort.h"

namespace iokit {

namespace {

// The messages that ask the clients and wait for their acknowledgement.
bool asksClients(uint32_t messageType) {
  return messageType == kIOMessageCanSystemSleep || messageType == kIOMessageSystemWillSleep ||
         messageType == kIOMessageDeviceWillPowerOff;
}

}  // namespace

std::shared_ptr<PowerConnection> PowerConnection::registerForSystemPower(Callback callback, IOReturn* status) {
  installDefaultBackendOnFirstUse();
  std::shared_ptr<NotificationPort> port(new NotificationPort);
  std::shared_ptr<PowerConnection> connection(new PowerConnection(std::move(callback), std::move(port)));
  IOReturn result = RootDomain::shared().add(connection);
  if (status) *status = result;
  if (result != kIOReturnSuccess) {
    // The connection dies on return; with the flag cleared its destructor skips remove(), as the
    // domain did not take it.
    connection->m_registered = false;
    return nullptr;
  }
  return connection;
}

PowerConnection::PowerConnection(Callback callback, std::shared_ptr<NotificationPort> port)
    : m_callback(std::move(callback)), m_port(std::move(port)) {}

PowerConnection::~PowerConnection() { deregister(); }

IOReturn PowerConnection::allowPowerChange(intptr_t argument) { return RootDomain::shared().acknowledge(this, argument); }

void PowerConnection::deregister() {
  // The exchange lets one caller through, so deregister() followed by the destructor removes the
  // connection once.
  if (m_registered.exchange(false)) RootDomain::shared().remove(this);
}

RootDomain& RootDomain::shared() {
  static RootDomain* domain = new RootDomain;  // lives as long as the process, like the registry
  return *domain;
}

intptr_t RootDomain::broadcast(uint32_t messageType) {
  // Declared outside the locked block: if one of these becomes the last reference, the destructor
  // calls remove(), which locks m_lock again.
  std::vector<std::shared_ptr<PowerConnection>> clients;
  intptr_t argument;
  {
    std::lock_guard lock(m_lock);
    argument = m_nextArgument++;
    std::erase_if(m_connections, [&](const std::weak_ptr<PowerConnection>& weak) {
      auto strong = weak.lock();
      if (!strong) return true;
      clients.push_back(std::move(strong));
      return false;
    });
    if (asksClients(messageType)) {
      // Filled before anything is delivered, so an answer given straight from a callback finds its
      // client listed. With no clients the set stays empty and a wait succeeds at once.
      auto& waiting = m_waiting[argument];
      for (auto& c : clients) waiting.insert(c.get());
    }
  }
  for (auto& c : clients) {
    c->m_port->deliver([weak = std::weak_ptr<PowerConnection>(c), messageType, argument] {
      // Registration is tested when the queued call runs, so a message still in the queue at
      // deregister() is dropped.
      auto connection = weak.lock();
      if (connection && connection->m_registered && connection->m_callback) connection->m_callback(messageType, argument);
    });
  }
  return argument;
}

int RootDomain::pendingAcknowledgements(intptr_t argument) const {
  std::lock_guard lock(m_lock);
  auto it = m_waiting.find(argument);
  return it == m_waiting.end() ? 0 : static_cast<int>(it->second.size());
}

bool RootDomain::waitForAcknowledgements(intptr_t argument, foundation::Clock::duration timeout) {
  std::unique_lock lock(m_lock);
  return m_acknowledged.waitFor(lock, timeout, [&] {
    auto it = m_waiting.find(argument);
    return it == m_waiting.end() || it->second.empty();
  });
}

void RootDomain::failRegistrations(IOReturn status) {
  std::lock_guard lock(m_lock);
  m_registrationStatus = status;
}

IOReturn RootDomain::add(const std::shared_ptr<PowerConnection>& connection) {
  std::lock_guard lock(m_lock);
  if (m_registrationStatus != kIOReturnSuccess) return m_registrationStatus;
  m_connections.push_back(connection);
  return kIOReturnSuccess;
}

void RootDomain::remove(const PowerConnection* connection) {
  std::vector<std::shared_ptr<PowerConnection>> others;  // let go of after the lock
  std::lock_guard lock(m_lock);
  std::erase_if(m_connections, [&](const std::weak_ptr<PowerConnection>& weak) {
    auto strong = weak.lock();
    // From the destructor the weak pointer has already expired; the address test serves an
    // explicit deregister().
    if (!strong || strong.get() == connection) return true;
    others.push_back(std::move(strong));
    return false;
  });
  // A client that leaves no longer holds up the messages it was asked.
  for (auto& [argument, waiting] : m_waiting) waiting.erase(connection);
  m_acknowledged.notifyAll();
}

IOReturn RootDomain::acknowledge(const PowerConnection* connection, intptr_t argument) {
  std::lock_guard lock(m_lock);
  auto it = m_waiting.find(argument);
  // erase() gives 0 for a client that was not asked or has answered already, so a second answer is
  // refused.
  if (it == m_waiting.end() || it->second.erase(connection) == 0) return kIOReturnBadArgument;
  m_acknowledged.notifyAll();
  return kIOReturnSuccess;
}

}  // namespace iokit
