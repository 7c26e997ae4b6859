// An interest notification on one service: the service's messages (kIOMessageServiceIsTerminated
// among them) go to the callback on the port's run loop until the notification is removed or
// the last pointer to it is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/iokit/Service.h"

namespace iokit {

class NotificationPort;

class Notification : public std::enable_shared_from_this<Notification> {
 public:
  using Callback = std::function<void(const Service& service, uint32_t messageType, intptr_t argument)>;

  ~Notification();
  // No message is delivered after this returns on the port's run-loop thread.
  void remove();
  bool isActive() const;
  uint32_t serviceRef() const { return m_service; }

 private:
  friend class IORegistry;
  friend class NotificationPort;
  Notification(uint32_t service, std::weak_ptr<NotificationPort> port, Callback callback);
  void deliver(const Service& service, uint32_t messageType, intptr_t argument);

  const uint32_t m_service;
  const std::weak_ptr<NotificationPort> m_port;
  const Callback m_callback;
  mutable std::mutex m_lock;
  bool m_active = true;
};

}  // namespace iokit
