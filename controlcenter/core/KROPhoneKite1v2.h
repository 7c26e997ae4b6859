// The Kite-1 second version (USB product 0x0407, on the VD40800 chip), reached only through the
// device framework's command object. (Its key matrix, LED and ringer come with the model.)
#pragma once

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/VD40800HIDManager.h"

namespace kro {

class KROPhoneKite1v2 : public KROPhoneCatKite1 {
 public:
  KROPhoneKite1v2() = default;
  ~KROPhoneKite1v2() override;

  // The first HID reference: identity, audio devices, settings; no command object yet.
  void initWithDevice(uint32_t deviceRef) override;
  bool startWith2ndRef(int32_t deviceRef) override;
  // A raw key report of the command object (row * 16 + column; other codes are releases).
  virtual void hidKeyNotification(uint8_t key, uint64_t timestamp);
  void stop();
  void sleep() override;
  void wakeup() override;

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{0, {0}}; }
  VD40800Link m_Link;
  uint8_t m_Rolling = 0;
};

}  // namespace kro
