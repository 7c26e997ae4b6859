/*
 * Queues found services between the registry, which pushes them, and the client, which takes them
 * with next(). The m_armed flag joins both ends: emptying the queue sets it, and the next push
 * clears it and asks for a callback.
 */
#include "platform/iokit/Iterator.h"

#include "platform/iokit/DefaultBackend.h"
#include "platform/iokit/IORegistry.h"
#include "platform/iokit/IOReturn.h"

namespace iokit {

Iterator::Iterator(std::string type, foundation::Dictionary matching, std::weak_ptr<NotificationPort> port, Callback callback)
    : m_type(std::move(type)), m_matching(std::move(matching)), m_port(std::move(port)), m_callback(std::move(callback)) {}

Service Iterator::next() {
  std::lock_guard lock(m_lock);
  if (m_pending.empty()) {
    m_armed = true;
    return {};
  }
  // The queue's counted reference passes to the caller. Nothing under m_lock may enter the
  // registry, because push runs with the registry's lock held and the opposite order could
  // deadlock.
  Service service = std::move(m_pending.front());
  m_pending.pop_front();
  return service;
}

bool Iterator::hasNext() const {
  std::lock_guard lock(m_lock);
  return !m_pending.empty();
}

bool Iterator::push(Service service) {
  std::lock_guard lock(m_lock);
  m_pending.push_back(std::move(service));
  if (!m_armed) return false;
  m_armed = false;
  return true;
}

void Iterator::fire() {
  if (m_callback) m_callback(*this);
}

std::shared_ptr<Iterator> getMatchingServices(const foundation::Dictionary& matching) {
  installDefaultBackendOnFirstUse();
  std::shared_ptr<Iterator> iterator(new Iterator("", matching, {}, {}));
  IORegistry::shared().addMatching(iterator, true, false);
  return iterator;
}

foundation::Dictionary serviceMatching(const std::string& className) {
  return foundation::Dictionary{{kIOProviderClassKey, foundation::Value(className)}};
}

}  // namespace iokit
