// The Kite-1 first version (USB product 0x0403): 7-byte HID reports of its own. (Its reports
// come with the model.)
#pragma once

#include "controlcenter/core/KROPhoneCatKite1.h"

namespace kro {

class KROPhoneKite1v1 : public KROPhoneCatKite1 {
 public:
  KROPhoneKite1v1() { m_HIDReportSize = 7; }

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{1, {1}}; }
};

}  // namespace kro
