/*
 * Registrations are found by the object's address, which the destructor passes on.
 */
#include "controlcenter/core/KROObject.h"

#include "platform/foundation/NotificationCenter.h"

namespace kro {

KROObject::~KROObject() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

}  // namespace kro
