#include "platform/foundation/UsbIdentity.h"

#include <cstdlib>

namespace foundation {

uint16_t usbVendorID() {
  static const uint16_t id = [] {
    const char* text = std::getenv("KAVRO_USB_VENDOR_ID");
    if (!text || !*text) return kDefaultUsbVendorID;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    return (*end == '\0' && value > 0 && value <= 0xFFFF) ? static_cast<uint16_t>(value) : kDefaultUsbVendorID;
  }();
  return id;
}

}  // namespace foundation
