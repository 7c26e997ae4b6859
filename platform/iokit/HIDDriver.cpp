/*
 * Keeps the list of clients that have one device open and stands between them and the backend's
 * virtual functions. attach() and detach() pair each successful backend open() with one close(),
 * and input is handed to a snapshot of the living clients after m_lock is released. Termination
 * only clears m_attached; the clients stay listed until they detach.
 */
#include "platform/iokit/HIDDriver.h"

#include <algorithm>

#include "platform/iokit/HIDDeviceInterface.h"

namespace iokit {

bool HIDDriver::isAttached() const {
  std::lock_guard lock(m_lock);
  return m_attached;
}

int HIDDriver::openClients() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_clients.size());
}

IOReturn HIDDriver::attach(const std::shared_ptr<HIDDeviceInterface>& client, uint32_t options) {
  std::lock_guard lock(m_lock);
  if (!m_attached) return kIOReturnNoDevice;
  bool others = std::any_of(m_clients.begin(), m_clients.end(), [&](const Client& c) { return c.raw != client.get(); });
  // With A and B both open, a seizing open by A is refused because of B; once A alone has seized,
  // B is refused whatever its options.
  if ((m_seizedBy && m_seizedBy != client.get()) || ((options & kIOHIDOptionsTypeSeizeDevice) && others)) {
    return kIOReturnExclusiveAccess;
  }
  // Opened under the lock, so no other client can attach or seize between the check above and the
  // entry below.
  IOReturn status = open(options);
  if (status != kIOReturnSuccess) return status;
  m_clients.push_back({client.get(), client});
  if (options & kIOHIDOptionsTypeSeizeDevice) m_seizedBy = client.get();
  return kIOReturnSuccess;
}

void HIDDriver::detach(const HIDDeviceInterface* client) {
  {
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const Client& c) { return c.raw == client; });
    // An unknown client returns before close(), which keeps backend closes matched to opens.
    if (it == m_clients.end()) return;
    m_clients.erase(it);
    if (m_seizedBy == client) m_seizedBy = nullptr;
  }
  close();
}

void HIDDriver::terminate() {
  {
    std::lock_guard lock(m_lock);
    if (!m_attached) return;
    m_attached = false;
  }
  terminated();
}

LiveRefs<HIDDeviceInterface> HIDDriver::liveClients() {
  std::lock_guard lock(m_lock);
  LiveRefs<HIDDeviceInterface> live;
  for (const auto& c : m_clients) {
    if (auto strong = c.weak.lock()) live.add(std::move(strong));
  }
  return live;
}

void HIDDriver::deliverInputReport(const std::vector<uint8_t>& report) {
  auto clients = liveClients();
  if (clients.empty()) return;
  // Asked once per report, so all clients see the same status, and not asked when nobody is
  // listening.
  IOReturn status = readStatus();
  for (auto& client : clients) client->deliverReport(status, report);
}

void HIDDriver::deliverElementEvent(HIDEvent event) {
  auto clients = liveClients();
  // The last client takes the event itself, the others a copy.
  const auto list = clients.items();
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->deliverElementEvent(i + 1 == list.size() ? std::move(event) : HIDEvent(event));
  }
}

}  // namespace iokit
