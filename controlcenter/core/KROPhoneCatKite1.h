// The Kite-1 family base: keypad handsets with one LED, a ringer and three function keys. Both
// hardware versions share one settings entry, "Kite-1 USB Phone". (The keys, the LED thread and
// the ringer come with the family.)
#pragma once

#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneCatKite1 : public KROPhone {
 public:
  static constexpr const char* kModelKey = "Kite-1 USB Phone";
  // Writes the family's defaults once per run.
  static void initialize();

  KROPhoneCatKite1() { initialize(); }
  std::string modelKey() const override { return kModelKey; }
};

}  // namespace kro
