// The screen handset in its second version: USB product 0x0408 on the VD40800 chip, a 5 x 5 key
// matrix, a 96 x 64 one-bit display fed with 918-byte pages, a backlight (chip output 14), an LED
// (chip output 7) and a ringer that plays the tone the host sent.
#pragma once

#include "simulators/handsets/vd40800chip/VD40800Handset.h"

namespace handsets {

class Kite2v2Handset : public VD40800Handset {
 public:
  static constexpr uint16_t kProductID = 0x0408;
  static constexpr const char* kProductName = "Kite-2 USB Phone";
  static constexpr uint8_t kBacklightOutput = 14;
  static constexpr uint8_t kLEDOutput = 7;

  explicit Kite2v2Handset(uint32_t locationID);
  bool isBacklightOn() const { return output(kBacklightOutput); }
};

}  // namespace handsets
