// The screen handset family base: one settings entry for the family, "Kite-2 USB Phone", the
// volume and mute family on the master channel, the ring style, and the routing of the logical
// keys to the handset's screen manager, which the concrete hardware version creates. The family
// shows call state on its display: it drives no LED and ignores Skype's notifications.
#pragma once

#include <cstdint>
#include <memory>

#include "controlcenter/core/KROPhone.h"

namespace screens {
class ScreenManager;
}

namespace kro {

class KROPhoneCatKite2 : public KROPhone {
 public:
  static constexpr const char* kModelKey = "Kite-2 USB Phone";

  // Writes the family's defaults once per run; an existing entry only gains a missing
  // "RingStyle" (1).
  static void initialize();

  KROPhoneCatKite2();
  // Backlight and ring off through the screen manager, which is then let go.
  ~KROPhoneCatKite2() override;

  std::string modelKey() const override { return kModelKey; }
  void prepareToWork() override;
  void prepareToDetach() override;
  bool recordable() const override { return true; }
  void handleSkypeIncomingMessage(const foundation::Notification&) override {}

  // A logical key 1..26; the attribute is ignored here. Keys 1 to 25 go to the screen manager
  // (nothing shows while there is none) and make this handset the current one; 26 hides Skype.
  virtual void handleKeyInput(int32_t key, int32_t keyAttr);

  virtual void setRingStyle(int32_t style);
  int32_t ringStyle() const { return m_RingStyle; }
  void loadRingStyleSetting();
  virtual bool ringOn() { return false; }
  virtual bool ringOff() { return false; }
  virtual void ringPreview() {}
  bool isRingOn() const { return m_IsRingOn; }

  const std::shared_ptr<screens::ScreenManager>& screenManager() const { return m_screenManager; }

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override {
    return OutputVolumeChannels{uint32_t(m_OutputChannel), {uint32_t(m_OutputChannel)}};
  }
  int32_t m_RingStyle = -1;
  bool m_IsLEDON = false;
  bool m_IsRingOn = false;
  uint32_t m_LEDFlashPattern = 0;
  bool m_StopControlLED = false;
  bool m_LEDControlProcStopped = false;
  int32_t m_OutputChannel = 0;
  std::shared_ptr<screens::ScreenManager> m_screenManager;
};

}  // namespace kro
