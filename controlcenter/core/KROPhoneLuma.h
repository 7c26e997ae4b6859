// The LUMA handset (USB product 0x0304). Its microcontroller talks in short messages carried in
// 16-byte HID reports.
//
//   message  10 bytes: [0] counter byte, [1] length (meaningful bytes from [2] on), [2] type
//            (D0 feature, E0 extended feature, D1 keypad, D2 LED, D3 switch, D4 toner),
//            [3..] payload, the rest 0. Ours carry 80 plus a 3-bit counter that grows with each
//            message that went out; the handset's carry a counter byte that changes with each new
//            message, and a message with the counter byte of the one taken before is not taken
//            again.
//   output   [0] E0, [2] message byte 0, [3] 50 or 51 (a bit that alternates with every attempt
//            to send), [7..15] message bytes 1..9, the rest 0; at least 10 ms apart.
//   input    [0] bit 0 volume up, bit 1 volume down (held now); [1] message byte 0, [2] message
//            byte 1, [7..14] message bytes 2..9.
//
// Starting, the handset is asked for its switches and its feature 0 (model and firmware), and
// the run loop runs 0.3 s for the answers. The first report taken is the answer to the first
// switch query; whatever came before it is passed over.
//
// Keys come as keypad messages: the scan code (named by KROKeyTranslator) pressed or released.
// A press of the same key within 0.25 s of the one before is a double click; a key held for
// 0.8 s reports a long press, and every 0.1 s again, until the next keypad message. LED 0
// shows the calls (colour 2 ringing or in a call, 1 muted), LED 1 the recorder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controlcenter/core/KROKeyTranslator.h"
#include "controlcenter/core/KROPhone.h"

namespace kro {

class KROPhoneLuma : public KROPhone {
 public:
  static constexpr const char* kModelKey = "KROPhoneLuma";
  static constexpr uint16_t kReportSize = 16;
  static constexpr uint16_t kMessageSize = 10;
  enum MessageType : uint8_t {
    kFeature = 0xD0, kExtendedFeature = 0xE0, kKeypad = 0xD1, kLED = 0xD2, kSwitch = 0xD3, kToner = 0xD4,
  };
  enum KeyState : int32_t { kKeyDown = 0, kKeyUp = 1 };
  enum KeyAttr : int32_t { kKeyPlain = 0, kKeyDoubleClick = 1, kKeyLongPress = 2 };
  enum LEDColor : uint8_t { kLEDDark = 0 };
  static constexpr double kReportSpacing = 0.01;    // seconds between two output reports at least
  static constexpr double kDoubleClickTime = 0.25;  // a second press of a key within it
  static constexpr double kLongPressTime = 0.8;     // a key held this long reports a long press
  static constexpr double kRepeatTime = 0.1;        // and again after every such interval
  static constexpr double kStartReplyTime = 0.3;    // the run loop runs for the start-up answers

  // Writes the model's defaults once per run.
  static void initialize();

  KROPhoneLuma();
  ~KROPhoneLuma() override;
  std::string modelKey() const override { return kModelKey; }

  void prepareToWork() override;
  void processHIDReport(tagREPORTREADER& reader) override;
  // The message in an input report.
  static void ripMCUReportFrom(const uint8_t* report, uint8_t* message);
  // One message of `size` bytes (at most 10) as one output report, tried twice; the counter
  // goes on only when it went out.
  bool sendMCUReport(const uint8_t* message, uint16_t size);
  // Byte 0 and the alternating bit of an output report; the bit flips.
  void signalDTR(uint8_t* report);
  // Keeps the output reports kReportSpacing apart.
  bool sendHIDReport(const uint8_t* buffer, uint16_t size) override;

  bool getFeature(uint8_t feature, uint8_t extendId);
  bool getKeypad(uint8_t id);
  bool getSwitch(uint8_t id);
  bool getLED(uint8_t id);
  bool getToner(uint8_t id);
  bool setLED(uint8_t led, uint8_t color, uint8_t blinkSpeed);
  bool setSwitch(uint8_t sw, uint8_t position);

  void processFeatureReport(const uint8_t* message);
  void processKeypadReport(const uint8_t* message);
  void processLEDReport(const uint8_t*) {}
  void processSwitchReport(const uint8_t*) {}
  // A key event: state kKeyDown or kKeyUp, attribute kKeyPlain, kKeyDoubleClick or kKeyLongPress.
  void processKeypadInput(uint8_t scanCode, int32_t state, int32_t keyAttr);
  // One volume key step, unless the system's default output is the handset itself (its own
  // keys then step it).
  void processVolumeUp();
  void processVolumeDown();

  void handleSkypeIncomingMessage(const foundation::Notification& notification) override;
  void handleRecorderIncomingMessage(const foundation::Notification& notification) override;
  void resetStatus() override;
  // The version known; when none is, the handset is asked and the answer comes later.
  std::optional<std::string> firmwareVersion() override;
  bool recordable() const override { return true; }

  // The version text of a firmware byte: its two hexadecimal digits with "." between (0x12 gives
  // 1.2).
  static std::string firmwareVersionText(uint8_t firmware);

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{2, {1, 2}}; }

 private:
  // Builds a message of the bytes given (the counter added when it goes) and sends it.
  bool sendMessage(std::initializer_list<uint8_t> bytes);
  // The long press check of a press: fires while no keypad message came since.
  void scheduleLongPressCheck(double seconds, uint64_t reportCount, uint8_t scanCode);
  void checkForLongPress(uint64_t reportCount, uint8_t scanCode);

  bool m_GPIOCount = false;
  uint8_t m_RollingOut = 0;
  uint8_t m_RollingIn = 0xFF;
  bool fDTR = false;
  int32_t m_HIDSynced = 0;
  uint64_t m_KeyStateMap = 0;
  uint8_t m_KeyStateMapExt = 0;
  uint8_t m_ModelID = 0xFF;
  uint8_t m_FWVersion = 0;
  std::unique_ptr<KROKeyTranslator> m_KeyTranslator;
  uint64_t m_KeypadReportCount = 0;
  double m_LastKeyDownTime = 0;
  uint8_t m_LastKeyDownScanCode = 0;
  double m_LastKeyUpTime = 0;
  uint8_t m_LastKeyUpScanCode = 0;
  double m_LastHIDReportSentTime = 0;
  std::shared_ptr<foundation::Timer> m_longPressTimer;  // the check of the latest press
  uint64_t m_longPressReportCount = 0;                  // what that check looks for
  uint8_t m_longPressScanCode = 0;
};

}  // namespace kro
