// The services a matching notification (or a one-off lookup) has found. Each call of next()
// hands out one service with a reference of its own, or an empty handle at the end.
//
// A matching notification delivers its callback only while it is armed, and it is armed by
// stepping its iterator to the end: a client must drain the iterator once right after
// registering and again in every callback, or later matches pile up without a callback.
// Dropping the last pointer to the iterator removes the notification.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/iokit/Service.h"
#include "platform/foundation/Value.h"

namespace iokit {

class NotificationPort;

class Iterator : public std::enable_shared_from_this<Iterator> {
 public:
  using Callback = std::function<void(Iterator&)>;

  // The next service, or an empty handle once every service has been taken (which arms the
  // notification again).
  Service next();
  // Whether services are waiting, without taking one.
  bool hasNext() const;

  const std::string& notificationType() const { return m_type; }

 private:
  friend class IORegistry;
  friend class NotificationPort;
  friend std::shared_ptr<Iterator> getMatchingServices(const foundation::Dictionary& matching);
  Iterator(std::string type, foundation::Dictionary matching, std::weak_ptr<NotificationPort> port, Callback callback);

  // Called by the registry with its lock held; true when the callback is due.
  bool push(Service service);
  void fire();

  const std::string m_type;
  const foundation::Dictionary m_matching;
  const std::weak_ptr<NotificationPort> m_port;
  const Callback m_callback;
  mutable std::mutex m_lock;
  std::deque<Service> m_pending;
  bool m_armed = false;
};

// Every registered service that matches now (class and properties, see NotificationPort.h),
// in the order of registration. Not a notification: the iterator never grows.
std::shared_ptr<Iterator> getMatchingServices(const foundation::Dictionary& matching);

// A matching dictionary for a class ("IOHIDDevice"); add property keys to narrow it.
foundation::Dictionary serviceMatching(const std::string& className);

}  // namespace iokit
