/*
 * Passes a service's messages to the client's callback for as long as the notification is active.
 */
#include "platform/iokit/Notification.h"

namespace iokit {

Notification::Notification(uint32_t service, std::weak_ptr<NotificationPort> port, Callback callback)
    : m_service(service), m_port(std::move(port)), m_callback(std::move(callback)) {}

Notification::~Notification() = default;

void Notification::remove() {
  std::lock_guard lock(m_lock);
  m_active = false;
}

bool Notification::isActive() const {
  std::lock_guard lock(m_lock);
  return m_active;
}

void Notification::deliver(const Service& service, uint32_t messageType, intptr_t argument) {
  // isActive has released m_lock before the callback runs, so the callback may call remove() on
  // this notification.
  if (isActive() && m_callback) m_callback(service, messageType, argument);
}

}  // namespace iokit
