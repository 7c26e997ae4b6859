// The screen handset family base: one settings entry for the family, "Kite-2 USB Phone", and the
// volume and mute family on the master channel. (The keys and the screen manager come with the
// family.)
#pragma once

#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneCatKite2 : public KROPhone {
 public:
  static constexpr const char* kModelKey = "Kite-2 USB Phone";
  // Writes the family's defaults once per run.
  static void initialize();

  KROPhoneCatKite2() { initialize(); }
  std::string modelKey() const override { return kModelKey; }

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override {
    return OutputVolumeChannels{m_OutputChannel, {m_OutputChannel}};
  }
  uint32_t m_OutputChannel = 0;
};

}  // namespace kro
