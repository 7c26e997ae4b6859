// A handle on one entry of the I/O registry. Each handle holds one reference on its entry: copying
// takes another, destruction gives it back. The handle number (ref()) is stable for the life of
// the entry and never reused, so code that passes devices around as 32-bit numbers can turn a
// number back into a handle with fromRef() for as long as anybody still holds the entry.
//
// An entry stays in the registry until it is terminated (unplugged) and the last reference is
// gone; a terminated entry keeps its properties for the holders of references that remain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/iokit/IOReturn.h"
#include "platform/foundation/Value.h"

namespace iokit {

class IORegistry;

class Service {
 public:
  Service() = default;
  Service(const Service& other);
  Service(Service&& other) noexcept : m_ref(other.m_ref) { other.m_ref = 0; }
  Service& operator=(const Service& other);
  Service& operator=(Service&& other) noexcept;
  ~Service();

  // A new reference on the entry with that number; empty when no such entry exists any longer.
  static Service fromRef(uint32_t ref);

  uint32_t ref() const { return m_ref; }
  explicit operator bool() const { return m_ref != 0; }
  bool operator==(const Service& other) const { return m_ref == other.m_ref; }
  // Gives the reference back early; the handle is empty afterwards.
  void release();

  std::string className() const;
  bool conformsTo(const std::string& className) const;
  bool isTerminated() const;

  // All properties; kIOReturnNoDevice for an empty handle.
  IOReturn properties(foundation::Dictionary& out) const;
  // One property; null when the entry lacks it.
  foundation::Value property(const std::string& key) const;

  Service parent() const;
  std::vector<Service> children() const;

 private:
  friend class IORegistry;
  struct Adopt {};
  // Takes over a reference already counted by the registry.
  Service(uint32_t ref, Adopt) : m_ref(ref) {}

  uint32_t m_ref = 0;
};

}  // namespace iokit
