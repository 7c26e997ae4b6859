#include "controlcenter/core/KROPhoneMonitor.h"

#include "platform/foundation/NotificationCenter.h"

namespace kro {

void KROPhoneMonitor::setCurrentPhone(std::shared_ptr<KROPhone> phone) {
  m_CurrentPhone = std::move(phone);
  foundation::NotificationCenter::defaultCenter().post("ActivePhoneChanged");
}

}  // namespace kro
