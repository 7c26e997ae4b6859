/*
 * A device table row becomes a handset in two steps: the row is read from a notice's user info,
 * then used as a position in a copy of the monitor's current list. An outdated row therefore
 * yields null, not another error.
 */
#include "controlcenter/core/KRODeviceSelection.h"

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneMonitor.h"

namespace kro {

int32_t devIndexOf(const foundation::Notification& notification) {
  const auto entry = notification.userInfo.find(kDevIndex);
  return entry == notification.userInfo.end() || !entry->second.isNumber() ? -1 : int32_t(entry->second.integerValue());
}

std::shared_ptr<KROPhone> connectedPhoneAt(int32_t index) {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  if (index < 0 || !controlCenter || !controlCenter->phoneMonitor()) return nullptr;
  const auto phones = controlCenter->phoneMonitor()->connectedPhones();
  return size_t(index) < phones.size() ? phones[size_t(index)] : nullptr;
}

}  // namespace kro
