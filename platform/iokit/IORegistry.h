// The process's I/O registry: entries with class names, properties and parent and child links,
// their reference counts, and the matching and interest notifications registered on them.
// Client code reaches it through Service, NotificationPort and HIDDeviceInterface; this class is
// the backend's side (publishing and terminating entries) and the counts tests look at.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/iokit/IOReturn.h"
#include "platform/iokit/Service.h"
#include "platform/foundation/Value.h"

namespace iokit {

class HIDDriver;
class Iterator;
class Notification;

class IORegistry {
 public:
  static IORegistry& shared();

  // Registers a new entry under `parent` (or at the root) and fires the matching notifications
  // it satisfies. classes: the entry's class first, then the classes it derives from. An entry
  // with a HID driver can be opened with HIDDeviceInterface.
  Service publish(std::vector<std::string> classes, foundation::Dictionary properties, const Service& parent = {},
                  std::shared_ptr<HIDDriver> driver = nullptr);
  // Terminates the entry and everything below it, children first: each gets
  // kIOMessageServiceIsTerminated on its interest notifications and then goes to the matching
  // termination notifications. Entries are freed once nobody holds a reference any more.
  void terminate(const Service& service);
  void setProperty(const Service& service, const std::string& key, foundation::Value value);
  // A message to the service's interest notifications.
  void messageClients(const Service& service, uint32_t messageType, intptr_t argument);

  // While unavailable, no notification port can be created (as if the registry's port could not
  // be had).
  void setAvailable(bool available);
  bool isAvailable() const;

  // References held by clients on the entry with that number (0 when it is gone).
  int32_t referenceCount(uint32_t ref) const;
  // References held by clients on all entries.
  int64_t heldReferences() const;
  // Matching and interest notifications still registered.
  size_t notificationCount() const;
  // Entries still in the registry, terminated ones that are still referenced included.
  size_t entryCount() const;

 private:
  friend class Service;
  friend class Iterator;
  friend class NotificationPort;
  friend class HIDDeviceInterface;
  friend std::shared_ptr<Iterator> getMatchingServices(const foundation::Dictionary& matching);

  struct Entry {
    std::vector<std::string> classes;
    foundation::Dictionary properties;
    uint32_t parent = 0;
    std::vector<uint32_t> children;
    int32_t references = 0;
    bool terminated = false;
    std::shared_ptr<HIDDriver> driver;
  };

  IORegistry() = default;
  static bool matches(const Entry& entry, const foundation::Dictionary& matching);
  // Hands out a reference counted now; call with m_lock held.
  Service adopt(uint32_t ref);
  // Frees a terminated entry nobody references; call with m_lock held. The driver is handed
  // back so that it is destroyed after the lock is released.
  std::shared_ptr<HIDDriver> freeIfUnused(uint32_t ref);

  // Service's operations.
  void retain(uint32_t ref);
  void release(uint32_t ref);
  Service lookup(uint32_t ref);
  const Entry* find(uint32_t ref) const;

  // Notification bookkeeping.
  // withExisting: the iterator starts with the matching entries present now; watch: it grows
  // with later matches (a notification), else it is a one-off lookup.
  void addMatching(const std::shared_ptr<Iterator>& iterator, bool withExisting, bool watch);
  void addInterest(const std::shared_ptr<Notification>& notification);
  std::shared_ptr<HIDDriver> driverOf(uint32_t ref) const;

  mutable std::mutex m_lock;
  bool m_available = true;
  uint32_t m_nextRef = 0x1001;
  std::map<uint32_t, Entry> m_entries;
  std::vector<std::weak_ptr<Iterator>> m_matching;
  std::vector<std::weak_ptr<Notification>> m_interest;
};

}  // namespace iokit
