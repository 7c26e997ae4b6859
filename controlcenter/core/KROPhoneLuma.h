// The LUMA handset (USB product 0x0304): 16-byte HID reports. (Its message layer, keys and LEDs
// come with the model.)
#pragma once

#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneLuma : public KROPhone {
 public:
  static constexpr const char* kModelKey = "KROPhoneLuma";
  // Writes the model's defaults once per run.
  static void initialize();

  KROPhoneLuma() {
    initialize();
    m_HIDReportSize = 16;
  }
  std::string modelKey() const override { return kModelKey; }

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{2, {1, 2}}; }
};

}  // namespace kro
