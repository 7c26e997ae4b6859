// The Kite-1 family base: keypad handsets without a display, with one LED, a ringer and three
// function keys F1 to F3. Both hardware versions share one settings entry, "Kite-1 USB Phone",
// and what is here: the meaning of the logical keys (Skype actions, keys sent to the Skype
// window, notices for the contact list, volume steps), the function keys with their stored
// function indexes, the LED thread with its four patterns, and the ringer following the calls.
//
// The versions turn raw key codes into logical keys and supply the hardware: setLED, ringOn,
// ringOff, setRingStyle, ringPreview.
//
// The LED thread plays the current pattern a cycle at a time and calls setLED from its own
// thread; it holds the handset alive while it runs and ends at once when the handset is
// detached. Everything else runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneCatKite1 : public KROPhone {
 public:
  static constexpr const char* kModelKey = "Kite-1 USB Phone";
  static constexpr int32_t kRingStyles = 11;  // 0 (silence) to 10

  // The functions a function key can have (its stored index).
  enum Function : int32_t { kRedial = 0, kHoldOrResume, kNextRingStyle, kNextOnlineStatus, kOpenChat };

  // LED patterns; the thread looks at the pattern again after each cycle.
  enum LEDPattern : uint32_t {
    kLEDOff = 0,          // off, looked at again every 1 s
    kLEDIdle = 1,         // on 0.25 s, off 0.25 s, on 0.25 s, off 1.5 s: no call
    kLEDInCall = 2,       // steady on, looked at again every 1 s: a call in progress
    kLEDIncomingCall = 3  // on 0.25 s, off 0.25 s: an incoming call ringing
  };

  // Writes the family's defaults once per run.
  static void initialize();

  KROPhoneCatKite1();
  ~KROPhoneCatKite1() override;
  std::string modelKey() const override { return kModelKey; }

  void prepareToWork() override;
  // The LED thread ends (and is joined) before the handset is let go.
  void prepareToDetach() override;

  // A logical key 1..26 (the attribute is not examined): its key tone, its action, and for every
  // key but 26 this handset becomes the current one.
  virtual void handleKeyInput(int32_t key, int32_t keyAttr);
  // The function of the index; the forwarded operation's answer, true for the ring style and the
  // chat, false for an index without function.
  bool handleFunctionKey(int32_t index);
  // Ringer and LED pattern follow the calls, on texts beginning with "CALL " and on "PONG".
  void handleSkypeIncomingMessage(const foundation::Notification& notification) override;

  bool turnOnLED() { return setLED(true); }
  bool turnOffLED() { return setLED(false); }
  // The hardware of the versions; here nothing happens and they answer false.
  virtual bool setLED(bool /*on*/) { return false; }
  virtual bool ringOn() { return false; }
  virtual bool ringOff() { return false; }
  virtual void ringPreview() {}
  // Stores the style and posts "Kite1RingStyleChanged"; the versions replace it.
  virtual void setRingStyle(int32_t style);
  void loadRingStyleSetting();
  void loadFunctionKeySetting();

  int32_t ringStyle() const { return m_RingStyle; }
  bool isRingOn() const { return m_IsRingOn; }
  bool isLEDOn() const { return m_IsLEDON; }
  uint32_t ledFlashPattern() const { return m_LEDFlashPattern; }
  int32_t functionIndexOfKey(int number) const;  // F1 = 1 .. F3 = 3

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override {
    return OutputVolumeChannels{uint32_t(m_OutputChannel), {uint32_t(m_OutputChannel)}};
  }
  // Plays the key tone of one key character unless the key-tone volume is 0.
  void playKeyTone(char character);
  // The versions' ring preview: ringOn, and ringOff after `seconds`.
  void previewRing(double seconds);
  // The LED thread ended and the preview's timer dropped: a version's destructor calls it before
  // its own members go, since both reach the version's hardware.
  void stopFamilyWork();
  void LEDControlProc();

  int32_t m_RingStyle = -1;  // -1 until a stored style is loaded
  int32_t m_CustomKey1FuncIndex = 0;
  int32_t m_CustomKey2FuncIndex = 0;
  int32_t m_CustomKey3FuncIndex = 0;
  std::atomic<bool> m_IsLEDON{false};  // set from the LED thread
  bool m_IsRingOn = false;
  std::atomic<uint32_t> m_LEDFlashPattern{kLEDOff};
  std::atomic<bool> m_StopControlLED{false};
  std::atomic<bool> m_LEDControlProcStopped{false};
  int32_t m_OutputChannel = 0;  // 0 (master); the first version uses 1

 private:
  std::shared_ptr<foundation::Timer> m_ringPreviewTimer;
};

}  // namespace kro
