/*
 * Keeps numbered entries in a map behind one lock and tells registered iterators and notifications
 * what happens to them. Publishing adds an entry and queues it on matching iterators; terminating
 * marks a whole subtree, queues it likewise and prepares messages. Both collect under m_lock what
 * has to be called and call ports and drivers only after unlocking. Outside a reset, an entry
 * leaves the map once it is terminated and its reference count is zero, whichever comes last.
 * Registrations are held weakly, so their clients decide how long they last.
 */
#include "platform/iokit/IORegistry.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/ProcessReset.h"
#include "platform/iokit/HIDDriver.h"
#include "platform/iokit/Iterator.h"
#include "platform/iokit/Notification.h"
#include "platform/iokit/NotificationPort.h"

namespace iokit {

namespace {

// Numbers match by value whatever their width or kind (a matching key made from an int finds a
// property stored as a 64-bit number); everything else must be equal.
bool sameValue(const foundation::Value& a, const foundation::Value& b) {
  // Two integers are compared exactly; with a real on either side both go through double, so
  // integer 5 equals real 5.0. Using double for integers too would make neighbours such as
  // 9007199254740992 and 9007199254740993 equal.
  if ((a.isInteger() || a.isReal()) && (b.isInteger() || b.isReal())) {
    return a.isInteger() && b.isInteger() ? a.integerValue() == b.integerValue() : a.doubleValue() == b.doubleValue();
  }
  return a == b;
}

bool isRegistrationType(const std::string& type) {
  return type == kIOFirstMatchNotification || type == kIOPublishNotification || type == kIOMatchedNotification;
}

// Removes expired registrations and answers the live ones, to be used after the lock is
// released (dropping the last pointer to one must not happen under the registry's lock).
template <class T>
std::vector<std::shared_ptr<T>> liveRegistrations(std::vector<std::weak_ptr<T>>& list) {
  // An iterator destroyed under the lock would give up its waiting services there, and release
  // locks m_lock, which is not recursive.
  std::vector<std::shared_ptr<T>> live;
  std::erase_if(list, [&](const std::weak_ptr<T>& weak) {
    auto strong = weak.lock();
    if (!strong) return true;
    live.push_back(std::move(strong));
    return false;
  });
  return live;
}

}  // namespace

IORegistry& IORegistry::shared() {
  static IORegistry* registry = [] {
    auto* r = new IORegistry;  // lives as long as the process: handles may outlive statics
    // Between tests the registry is emptied (entry numbers keep counting, so that a handle left
    // over never names a new entry).
    foundation::addResetHook([r] {
      // Declared outside the locked block, so the old entries and their drivers are destroyed
      // after the lock is released.
      std::map<uint32_t, Entry> entries;
      {
        std::lock_guard<std::mutex> guard(r->m_lock);
        entries.swap(r->m_entries);
        r->m_matching.clear();
        r->m_interest.clear();
        r->m_available = true;
      }
    });
    return r;
  }();
  return *registry;
}

// Every key has to hold, so an empty dictionary matches any entry. The class key accepts any name
// in the entry's list: an entry with classes A and B is found by either.
bool IORegistry::matches(const Entry& entry, const foundation::Dictionary& matching) {
  for (const auto& [key, value] : matching) {
    if (key == kIOProviderClassKey) {
      if (std::find(entry.classes.begin(), entry.classes.end(), value.stringValue()) == entry.classes.end()) return false;
      continue;
    }
    auto it = entry.properties.find(key);
    if (it == entry.properties.end() || !sameValue(it->second, value)) return false;
  }
  return true;
}

// The count is raised in place because the caller already holds m_lock, which retain would lock
// again. at() throws for an unknown number, so callers pass only numbers known to be in the map.
Service IORegistry::adopt(uint32_t ref) {
  ++m_entries.at(ref).references;
  return Service(ref, Service::Adopt{});
}

// Does nothing until the entry is both terminated and unreferenced, so terminate and release can
// both call it and the later one frees. Null also comes back when the freed entry had no driver.
std::shared_ptr<HIDDriver> IORegistry::freeIfUnused(uint32_t ref) {
  auto it = m_entries.find(ref);
  if (it == m_entries.end() || !it->second.terminated || it->second.references > 0) return nullptr;
  auto driver = std::move(it->second.driver);
  if (auto parent = m_entries.find(it->second.parent); parent != m_entries.end()) {
    std::erase(parent->second.children, ref);
  }
  // Children still referenced can outlive this entry; with parent 0, which names no entry, they
  // stop pointing at an erased one.
  for (uint32_t child : it->second.children) {
    if (auto c = m_entries.find(child); c != m_entries.end()) c->second.parent = 0;
  }
  m_entries.erase(it);
  return driver;
}

Service IORegistry::publish(std::vector<std::string> classes, foundation::Dictionary properties, const Service& parent,
                            std::shared_ptr<HIDDriver> driver) {
  std::vector<std::shared_ptr<Iterator>> live;
  std::vector<std::shared_ptr<Iterator>> due;
  Service published;
  {
    std::lock_guard lock(m_lock);
    uint32_t ref = m_nextRef++;
    Entry& entry = m_entries[ref];
    entry.classes = std::move(classes);
    entry.properties = std::move(properties);
    entry.driver = std::move(driver);
    // An empty, unknown or terminated parent leaves the new entry at the root. terminate relies on
    // this: nothing live is ever added below a terminated entry.
    if (auto p = m_entries.find(parent.ref()); p != m_entries.end() && !p->second.terminated) {
      entry.parent = parent.ref();
      p->second.children.push_back(ref);
    }
    published = adopt(ref);
    live = liveRegistrations(m_matching);
    for (auto& iterator : live) {
      if (!isRegistrationType(iterator->m_type) || !matches(entry, iterator->m_matching)) continue;
      // Each iterator gets a counted reference of its own, but is due only if it was armed. Three
      // entries published without a drain in between queue three services and cause at most one
      // callback.
      if (iterator->push(adopt(ref))) due.push_back(iterator);
    }
  }
  for (auto& iterator : due) {
    if (auto port = iterator->m_port.lock()) {
      // Held weakly, so work waiting in a port does not keep alive an iterator its client has
      // dropped.
      port->deliver([weak = std::weak_ptr<Iterator>(iterator)] {
        if (auto it = weak.lock()) it->fire();
      });
    }
  }
  return published;
}

void IORegistry::terminate(const Service& service) {
  std::vector<std::shared_ptr<Iterator>> liveIterators;
  std::vector<std::shared_ptr<Notification>> liveInterest;
  std::vector<std::function<void()>> deliveries;
  std::vector<std::shared_ptr<HIDDriver>> drivers;
  {
    std::lock_guard lock(m_lock);
    if (!m_entries.contains(service.ref())) return;
    // Children before their parent, as a device's interfaces go before the device.
    std::vector<uint32_t> order;
    // Walks the subtree bottom up: for entry 0x1001 with child 0x1002 the order is 0x1002, 0x1001.
    // Entries already terminated are skipped with all below them, so a second call sends no
    // messages.
    std::function<void(uint32_t)> collect = [&](uint32_t ref) {
      const Entry& entry = m_entries.at(ref);
      if (entry.terminated) return;
      for (uint32_t child : entry.children) collect(child);
      order.push_back(ref);
    };
    collect(service.ref());
    liveIterators = liveRegistrations(m_matching);
    liveInterest = liveRegistrations(m_interest);
    for (uint32_t ref : order) {
      Entry& entry = m_entries.at(ref);
      entry.terminated = true;
      if (entry.driver) drivers.push_back(entry.driver);
      for (auto& notification : liveInterest) {
        if (notification->m_service != ref || !notification->isActive()) continue;
        auto port = notification->m_port.lock();
        if (!port) continue;
        // The held reference keeps the terminated entry in the map until the message is delivered
        // or discarded, so the callback can still query the service.
        deliveries.push_back([port, weak = std::weak_ptr<Notification>(notification), held = adopt(ref)] {
          port->deliver([weak, held] {
            if (auto n = weak.lock()) n->deliver(held, kIOMessageServiceIsTerminated, 0);
          });
        });
      }
      for (auto& iterator : liveIterators) {
        if (iterator->m_type != kIOTerminatedNotification || !matches(entry, iterator->m_matching)) continue;
        if (!iterator->push(adopt(ref))) continue;
        if (auto port = iterator->m_port.lock()) {
          deliveries.push_back([port, weak = std::weak_ptr<Iterator>(iterator)] {
            port->deliver([weak] {
              if (auto it = weak.lock()) it->fire();
            });
          });
        }
      }
    }
    // Entries referenced by a waiting message, an iterator or a client's handle stay in the map
    // here; the release of their last reference frees them.
    for (uint32_t ref : order) {
      if (auto driver = freeIfUnused(ref)) drivers.push_back(std::move(driver));
    }
  }
  // Drivers are called before the messages go out, and both without m_lock, so that either may
  // call back into the registry.
  for (auto& driver : drivers) driver->terminate();
  for (auto& deliver : deliveries) deliver();
}

// An unknown service is ignored. A changed property triggers no new matching: it counts at the
// next lookup, and in terminate, which compares the properties as they are then.
void IORegistry::setProperty(const Service& service, const std::string& key, foundation::Value value) {
  std::lock_guard lock(m_lock);
  if (auto it = m_entries.find(service.ref()); it != m_entries.end()) it->second.properties[key] = std::move(value);
}

void IORegistry::messageClients(const Service& service, uint32_t messageType, intptr_t argument) {
  std::vector<std::shared_ptr<Notification>> live;
  std::vector<std::pair<std::shared_ptr<Notification>, Service>> targets;
  {
    std::lock_guard lock(m_lock);
    if (!m_entries.contains(service.ref())) return;
    live = liveRegistrations(m_interest);
    for (auto& notification : live) {
      if (notification->m_service == service.ref() && notification->isActive()) {
        // The reference is taken while the entry is known to exist, so it cannot be freed before
        // the message arrives. Terminated entries still in the map get messages too.
        targets.emplace_back(notification, adopt(service.ref()));
      }
    }
  }
  for (auto& [notification, held] : targets) {
    if (auto port = notification->m_port.lock()) {
      port->deliver([weak = std::weak_ptr<Notification>(notification), held = held, messageType, argument] {
        if (auto n = weak.lock()) n->deliver(held, messageType, argument);
      });
    }
  }
}

void IORegistry::setAvailable(bool available) {
  std::lock_guard lock(m_lock);
  m_available = available;
}

bool IORegistry::isAvailable() const {
  std::lock_guard lock(m_lock);
  return m_available;
}

int32_t IORegistry::referenceCount(uint32_t ref) const {
  std::lock_guard lock(m_lock);
  auto it = m_entries.find(ref);
  return it == m_entries.end() ? 0 : it->second.references;
}

int64_t IORegistry::heldReferences() const {
  std::lock_guard lock(m_lock);
  int64_t total = 0;
  for (const auto& [ref, entry] : m_entries) total += entry.references;
  return total;
}

size_t IORegistry::notificationCount() const {
  std::lock_guard lock(m_lock);
  size_t count = 0;
  for (const auto& weak : m_matching) count += weak.expired() ? 0 : 1;
  for (const auto& weak : m_interest) {
    // A removed notification stops counting at once, even while its client still holds the
    // pointer; an iterator counts until its last pointer is dropped.
    auto n = weak.lock();
    count += n && n->isActive() ? 1 : 0;
  }
  return count;
}

size_t IORegistry::entryCount() const {
  std::lock_guard lock(m_lock);
  return m_entries.size();
}

void IORegistry::retain(uint32_t ref) {
  if (ref == 0) return;
  std::lock_guard lock(m_lock);
  if (auto it = m_entries.find(ref); it != m_entries.end()) ++it->second.references;
}

void IORegistry::release(uint32_t ref) {
  if (ref == 0) return;
  // Declared before the lock, so the driver is destroyed after unlocking on every path.
  std::shared_ptr<HIDDriver> driver;
  std::unique_lock lock(m_lock);
  auto it = m_entries.find(ref);
  if (it == m_entries.end()) return;
  if (it->second.references > 0) --it->second.references;
  // Reaching zero frees only a terminated entry; a live one stays published with no references.
  driver = freeIfUnused(ref);
  lock.unlock();
}

Service IORegistry::lookup(uint32_t ref) {
  std::lock_guard lock(m_lock);
  if (!m_entries.contains(ref)) return {};
  return adopt(ref);
}

// Takes no lock: the caller must hold m_lock for as long as it uses the pointer, since a release
// may erase the entry.
const IORegistry::Entry* IORegistry::find(uint32_t ref) const {
  auto it = m_entries.find(ref);
  return it == m_entries.end() ? nullptr : &it->second;
}

void IORegistry::addMatching(const std::shared_ptr<Iterator>& iterator, bool withExisting, bool watch) {
  std::lock_guard lock(m_lock);
  if (withExisting) {
    for (const auto& [ref, entry] : m_entries) {
      // A new iterator is not armed, so push returns false and no callback is lost by ignoring it.
      // Numbers only grow, so map order is registration order.
      if (!entry.terminated && matches(entry, iterator->m_matching)) iterator->push(adopt(ref));
    }
  }
  // Done under the same lock as the scan above, so an entry published meanwhile is neither missed
  // nor queued twice.
  if (watch) m_matching.push_back(iterator);
}

void IORegistry::addInterest(const std::shared_ptr<Notification>& notification) {
  std::lock_guard lock(m_lock);
  m_interest.push_back(notification);
}

std::shared_ptr<HIDDriver> IORegistry::driverOf(uint32_t ref) const {
  std::lock_guard lock(m_lock);
  const Entry* entry = find(ref);
  return entry ? entry->driver : nullptr;
}

}  // namespace iokit
