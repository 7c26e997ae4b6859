/*
 * Keeps a counted handle on a registry entry: copying, moving and releasing hold the registry's
 * count in step with the handles, and the queries look the entry up by number under the registry's
 * lock. A number that finds no entry gives an empty answer, an error status or "terminated".
 * Handles for the parent and children are adopted within the same locked section as the lookup.
 */
#include "platform/iokit/Service.h"

#include <algorithm>

#include "platform/iokit/IORegistry.h"

namespace iokit {

Service::Service(const Service& other) : m_ref(other.m_ref) { IORegistry::shared().retain(m_ref); }

Service& Service::operator=(const Service& other) {
  if (this != &other) {
    // Retained before the old reference goes, so the count does not dip in between when both
    // handles name the same entry.
    IORegistry::shared().retain(other.m_ref);
    release();
    m_ref = other.m_ref;
  }
  return *this;
}

Service& Service::operator=(Service&& other) noexcept {
  if (this != &other) {
    release();
    m_ref = other.m_ref;
    // The reference changes hands without a count; zeroing the source keeps its destructor from
    // giving it back again.
    other.m_ref = 0;
  }
  return *this;
}

Service::~Service() { release(); }

Service Service::fromRef(uint32_t ref) { return IORegistry::shared().lookup(ref); }

void Service::release() {
  uint32_t ref = m_ref;
  // Cleared first, so a repeated release() passes 0 instead of the old number.
  m_ref = 0;
  IORegistry::shared().release(ref);
}

std::string Service::className() const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  return entry && !entry->classes.empty() ? entry->classes.front() : std::string();
}

bool Service::conformsTo(const std::string& className) const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  return entry && std::find(entry->classes.begin(), entry->classes.end(), className) != entry->classes.end();
}

bool Service::isTerminated() const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  // A missing entry counts as terminated, so an empty handle answers true.
  return !entry || entry->terminated;
}

IOReturn Service::properties(foundation::Dictionary& out) const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  if (!entry) return kIOReturnNoDevice;
  out = entry->properties;
  return kIOReturnSuccess;
}

foundation::Value Service::property(const std::string& key) const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  if (!entry) return {};
  auto it = entry->properties.find(key);
  return it == entry->properties.end() ? foundation::Value() : it->second;
}

Service Service::parent() const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  auto* entry = registry.find(m_ref);
  // The parent's number is looked up too before a reference is taken on it.
  if (!entry || !registry.find(entry->parent)) return {};
  return registry.adopt(entry->parent);
}

std::vector<Service> Service::children() const {
  auto& registry = IORegistry::shared();
  std::lock_guard lock(registry.m_lock);
  std::vector<Service> result;
  if (auto* entry = registry.find(m_ref)) {
    for (uint32_t child : entry->children) result.push_back(registry.adopt(child));
  }
  return result;
}

}  // namespace iokit
