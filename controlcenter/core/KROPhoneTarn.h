// The Tarn handset (USB product 0x0303): 7-byte HID reports of one-byte codes. (Its codes come
// with the model.)
#pragma once

#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneTarn : public KROPhone {
 public:
  static constexpr const char* kModelKey = "KROPhoneTarn";
  // Writes the model's defaults once per run.
  static void initialize();

  KROPhoneTarn() {
    initialize();
    m_HIDReportSize = 7;
  }
  std::string modelKey() const override { return kModelKey; }

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{1, {1, 2}}; }
};

}  // namespace kro
