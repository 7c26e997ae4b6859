// The Kite-1 keypad handset in its second version: USB product 0x0407 on the VD40800 chip, a 5 x 5
// key matrix, one LED (chip output 7) and a ringer that plays the tone the host sent.
#pragma once

#include "simulators/handsets/vd40800chip/VD40800Handset.h"

namespace handsets {

class Kite1v2Handset : public VD40800Handset {
 public:
  static constexpr uint16_t kProductID = 0x0407;
  static constexpr const char* kProductName = "Kite-1 USB Phone";
  static constexpr uint8_t kLEDOutput = 7;

  explicit Kite1v2Handset(uint32_t locationID);
  bool isLEDOn() const { return output(kLEDOutput); }
  std::vector<SwitchLog::Change> ledChanges() const { return outputChanges(kLEDOutput); }
};

}  // namespace handsets
