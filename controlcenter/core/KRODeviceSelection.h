// The main window's device table selection as its observers see it: the three notices the
// window posts, the row in their user info, and the handset at a row.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace kro {

class KROPhone;

inline constexpr const char* kUpdateSelectedDeviceIndex = "UpdateSelectedDeviceIndex";
inline constexpr const char* kUpdateSelectedDeviceVolume = "UpdateSelectedDeviceVolume";
inline constexpr const char* kUpdateSelectedDeviceMute = "UpdateSelectedDeviceMute";
inline constexpr const char* kDevIndex = "devIndex";

// "devIndex" of a notice: the selected row, -1 for none (also when the entry is missing).
int32_t devIndexOf(const foundation::Notification& notification);

// The handset at a row of the device table, which is its position in the handset monitor's
// list; null for a negative row or one the list no longer has.
std::shared_ptr<KROPhone> connectedPhoneAt(int32_t index);

}  // namespace kro
