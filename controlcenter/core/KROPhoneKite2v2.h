// The screen handset (USB product 0x0408, on the VD40800 chip), reached only through the device
// framework's command object. (Its key matrix, display and screen manager come with the model.)
#pragma once

#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/VD40800HIDManager.h"

namespace kro {

class KROPhoneKite2v2 : public KROPhoneCatKite2 {
 public:
  KROPhoneKite2v2() = default;
  ~KROPhoneKite2v2() override;

  // The first HID reference: identity, audio devices, settings; no command object yet.
  void initWithDevice(uint32_t deviceRef) override;
  bool startWith2ndRef(int32_t deviceRef) override;
  // A raw key report of the command object (row * 16 + column; other codes are releases).
  virtual void hidKeyNotification(uint8_t key, uint64_t timestamp);
  void stop();
  void sleep() override;
  void wakeup() override;

 protected:
  VD40800Link m_Link;
};

}  // namespace kro
