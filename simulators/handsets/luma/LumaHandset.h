// The LUMA handset: USB product 0x0304, one HID interface (telephony page) exchanging 16-byte
// reports. For now it only keeps what the host sends (the HID device's output list); its message
// layer, keys and LEDs come with the model.
#pragma once

#include "simulators/handsets/frame/SimulatedHandset.h"

namespace handsets {

class LumaHandset : public SimulatedHandset {
 public:
  static constexpr uint16_t kProductID = 0x0304;
  static constexpr const char* kProductName = "LUMA USB Phone";
  static constexpr size_t kReportSize = 16;

  explicit LumaHandset(uint32_t locationID);
};

}  // namespace handsets
