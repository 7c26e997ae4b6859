// The Tarn handset: USB product 0x0303, one HID interface (telephony page) exchanging 7-byte
// reports. For now it only keeps what the host sends (the HID device's output list); its codes
// for hook, mute, ring and keys come with the model.
#pragma once

#include "simulators/handsets/frame/SimulatedHandset.h"

namespace handsets {

class TarnHandset : public SimulatedHandset {
 public:
  static constexpr uint16_t kProductID = 0x0303;
  static constexpr const char* kProductName = "Tarn USB Phone";
  static constexpr size_t kReportSize = 7;

  explicit TarnHandset(uint32_t locationID);
};

}  // namespace handsets
