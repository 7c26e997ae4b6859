// The maker's USB vendor identifier: one setting with one default, for the programs, the
// handset models and the bundle data alike. KAVRO_USB_VENDOR_ID (decimal or 0x-hex) overrides it.
#pragma once

#include <cstdint>

namespace foundation {

constexpr uint16_t kDefaultUsbVendorID = 0x1E3B;

uint16_t usbVendorID();

}  // namespace foundation
