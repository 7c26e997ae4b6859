/*
 * Carries registry callbacks to the client's run loop. Work passes through deliver, which posts it
 * to the loop or, without one, keeps it in order until scheduleOn sends it again.
 */
#include "platform/iokit/NotificationPort.h"

#include "platform/iokit/DefaultBackend.h"
#include "platform/iokit/IORegistry.h"

namespace iokit {

std::shared_ptr<NotificationPort> NotificationPort::create() {
  installDefaultBackendOnFirstUse();
  if (!IORegistry::shared().isAvailable()) return nullptr;
  return std::shared_ptr<NotificationPort>(new NotificationPort);
}

void NotificationPort::scheduleOn(const std::shared_ptr<foundation::RunLoop>& loop, foundation::RunLoopMode mode) {
  std::deque<std::function<void()>> waiting;
  {
    std::lock_guard lock(m_lock);
    m_loop = loop;
    m_mode = mode;
    waiting.swap(m_waiting);
  }
  // Runs after unlocking because deliver takes m_lock itself. If the loop has gone by now, the
  // work simply goes back to waiting.
  for (auto& work : waiting) deliver(std::move(work));
}

// Work already posted to the loop is not recalled; only later work waits.
void NotificationPort::unschedule() {
  std::lock_guard lock(m_lock);
  m_loop.reset();
}

void NotificationPort::deliver(std::function<void()> work) {
  std::shared_ptr<foundation::RunLoop> loop;
  foundation::RunLoopMode mode;
  {
    std::lock_guard lock(m_lock);
    // The port does not own its loop, so a destroyed loop counts as unscheduled.
    loop = m_loop.lock();
    if (!loop) {
      m_waiting.push_back(std::move(work));
      return;
    }
    mode = m_mode;
  }
  loop->perform(
      [self = weak_from_this(), work = std::move(work)] {
        // Checks that the port still exists when the loop reaches the work, without keeping it
        // alive meanwhile.
        if (self.lock()) work();
      },
      mode);
}

IOReturn NotificationPort::addMatchingNotification(const std::string& type, const foundation::Dictionary& matching,
                                                   Iterator::Callback callback, std::shared_ptr<Iterator>* iterator) {
  bool registration = type == kIOFirstMatchNotification || type == kIOPublishNotification || type == kIOMatchedNotification;
  if (!iterator || (!registration && type != kIOTerminatedNotification)) return kIOReturnBadArgument;
  std::shared_ptr<Iterator> created(new Iterator(type, matching, weak_from_this(), std::move(callback)));
  // A termination iterator skips the scan of present entries, so it starts empty; both kinds are
  // then watched.
  IORegistry::shared().addMatching(created, registration, true);
  *iterator = std::move(created);
  return kIOReturnSuccess;
}

IOReturn NotificationPort::addInterestNotification(const Service& service, const std::string& interestType,
                                                   Notification::Callback callback,
                                                   std::shared_ptr<Notification>* notification) {
  if (!notification || interestType != kIOGeneralInterest) return kIOReturnBadArgument;
  if (!service || service.isTerminated()) return kIOReturnNoDevice;
  std::shared_ptr<Notification> created(new Notification(service.ref(), weak_from_this(), std::move(callback)));
  IORegistry::shared().addInterest(created);
  *notification = std::move(created);
  return kIOReturnSuccess;
}

}  // namespace iokit
