// Base class of most of the control center's classes: an object that observes local
// notifications never has to unregister itself, its destruction does it.
#pragma once

namespace kro {

class KROObject {
 public:
  KROObject() = default;
  KROObject(const KROObject&) = delete;
  KROObject& operator=(const KROObject&) = delete;
  virtual ~KROObject();
};

}  // namespace kro
