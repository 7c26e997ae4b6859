// Where a client's registry notifications arrive: matching notifications (a service appeared or
// was terminated) and interest notifications (messages of one service). Deliveries run on the
// run loop the port is scheduled on, in the mode given there; until it is scheduled they wait.
// Destroying the port ends every delivery, including those already posted.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/iokit/IOReturn.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/Notification.h"
#include "platform/foundation/Value.h"

namespace iokit {

class NotificationPort : public std::enable_shared_from_this<NotificationPort> {
 public:
  // Null when the registry cannot be reached.
  static std::shared_ptr<NotificationPort> create();

  NotificationPort(const NotificationPort&) = delete;
  NotificationPort& operator=(const NotificationPort&) = delete;

  // The port's run-loop source: add it to a loop (normally the registering thread's).
  void scheduleOn(const std::shared_ptr<foundation::RunLoop>& loop,
                  foundation::RunLoopMode mode = foundation::RunLoopMode::Default);
  void unschedule();

  // type: kIOFirstMatchNotification, kIOPublishNotification, kIOMatchedNotification (services
  // registered now and later; the iterator starts with those present now) or
  // kIOTerminatedNotification (services terminated from now on; the iterator starts empty).
  // matching: "IOProviderClass" names a class the service must conform to; every other key
  // must equal the service's property of that name (numbers compare by value).
  IOReturn addMatchingNotification(const std::string& type, const foundation::Dictionary& matching,
                                   Iterator::Callback callback, std::shared_ptr<Iterator>* iterator);

  // interestType: kIOGeneralInterest. kIOReturnNoDevice for an empty or terminated service.
  IOReturn addInterestNotification(const Service& service, const std::string& interestType,
                                   Notification::Callback callback, std::shared_ptr<Notification>* notification);

  // Posts work to the port's run loop (or keeps it until the port is scheduled). Work posted
  // before the port is destroyed does not run after.
  void deliver(std::function<void()> work);

 private:
  friend class PowerConnection;
  NotificationPort() = default;

  std::mutex m_lock;
  std::weak_ptr<foundation::RunLoop> m_loop;
  foundation::RunLoopMode m_mode = foundation::RunLoopMode::Default;
  std::deque<std::function<void()>> m_waiting;
};

}  // namespace iokit
