// The Kite-1 second version (USB product 0x0407, on the VD40800 chip), reached only through the
// device framework's command object: the key matrix with held keys (VD40800KeyMatrix), the LED on
// chip output 7, and ring tones the handset plays itself from the bundle's "sample<style>.srt".
#pragma once

#include <memory>

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "controlcenter/core/VD40800HIDManager.h"
#include "controlcenter/core/VD40800KeyMatrix.h"
#include "platform/foundation/RunLoop.h"

namespace kro {

class KROPhoneKite1v2 : public KROPhoneCatKite1 {
 public:
  static constexpr double kRingPreviewSeconds = 1.0;

  KROPhoneKite1v2();
  ~KROPhoneKite1v2() override;  // the LED thread ends before the command object goes

  // The first HID reference: identity, audio devices, settings, LED thread; no command object
  // yet, so LED, ringer and ring style reach the handset only once the second one has come.
  void initWithDevice(uint32_t deviceRef) override;
  // The second reference: the command object starts and the key matrix is set up. False without
  // a command object, else the answer of its start.
  bool startWith2ndRef(int32_t deviceRef) override;
  void prepareToDetach() override;
  // Ringer silenced, command object stopped and released.
  void stop();
  void sleep() override;
  void wakeup() override;

  // One key event of the command object: a raw matrix code, or a release code.
  void hidKeyNotification(uint8_t key, uint64_t /*timestamp*/) { m_keys.hidKeyNotification(key); }
  // A raw code with attribute kKeyPressed or kKeyHeld (VD40800KeyMatrix).
  void handleKeyInput(int32_t code, int32_t keyAttr) override { m_keys.handleKeyInput(code, keyAttr); }

  bool setLED(bool on) override { return m_Link.setLED(on); }
  bool ringOn() override { return m_Link.ringOn(m_RingStyle, m_IsRingOn); }
  bool ringOff() override { return m_Link.ringOff(m_IsRingOn); }
  // Stores the style (it chooses the tone file); nothing goes to the handset.
  void setRingStyle(int32_t style) override;
  void ringPreview() override;

  bool hasCommandObject() const { return m_Link.m_VD40800Command != nullptr; }

 private:
  vd40800::VD40800Command::KeyCallback keyCallback();

  VD40800Link m_Link;       // m_DeviceRefs and m_VD40800Command
  VD40800KeyMatrix m_keys;  // m_Rolling and the last raw key
};

}  // namespace kro
