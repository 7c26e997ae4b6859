// The LUMA handset: USB product 0x0304, one HID interface (telephony page) exchanging 16-byte
// reports. Its microcontroller speaks in short messages carried inside the reports; it has two
// LEDs of three colours that blink at three speeds, two switches, a keypad and two volume keys.
//
// A message is 10 bytes: [0] a counter byte, [1] the length (meaningful bytes from [2] on),
// [2] the type, [3..] the payload, the rest 0.
//
// From the host (output report, 16 bytes):
//   [0] E0, [1] 00, [2] message byte 0 (80..87: 80 plus the host's 3-bit counter), [3] 50 or 51
//   (the host's alternating bit), [4..6] 00, [7..15] message bytes 1..9.
//   A message whose counter byte is the one of the message taken before is a repeat: ignored.
//   Reports come at least 10 ms apart.
//     feature query       02 D0 ff        (03 D0 ff ee for the features 2, 3 and 4)
//     extended feature    02 E0 ff
//     keypad query        02 D1 id
//     LED query / set     03 D2 00 led  /  05 D2 03 led colour speed
//     switch query / set  03 D3 00 sw   /  04 D3 01 sw position
//     toner query         03 D4 00 id
//   Queries are answered at once; sets are not. Anything else is refused and noted as a protocol
//   error (a wrong length, stray bytes, an unknown type, an LED or switch that does not exist).
//
// To the host (input report, 16 bytes):
//   [0] bit 0 volume up held, bit 1 volume down held; [1] the counter byte (80..87, a new one
//   with every message), [2] the length, [3..6] 00, [7..14] message bytes 2..9, [15] 00.
//     feature reply   04 D0 ff model firmware    (feature 0: the model and firmware bytes)
//     keypad          03 D1 00 key               key: the scan code, bit 7 set when released
//     LED reply       05 D2 00 led colour speed
//     switch reply    04 D3 00 sw position
//     toner reply     04 D4 00 id 00
//   A volume key pressed or released sends a report with its bits and the last message again.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulators/handsets/frame/ProtocolErrors.h"
#include "simulators/handsets/frame/SimulatedHandset.h"

namespace handsets {

class LumaHandset : public SimulatedHandset {
 public:
  static constexpr uint16_t kProductID = 0x0304;
  static constexpr const char* kProductName = "LUMA USB Phone";
  static constexpr size_t kReportSize = 16;
  static constexpr size_t kMessageSize = 10;
  static constexpr double kReportSpacing = 0.01;  // seconds the host keeps between two reports
  // The model and firmware bytes the handset answers unless told otherwise (version text 1.2).
  static constexpr uint8_t kModel = 0x01, kFirmware = 0x12;
  // The two volume keys, which are no scan codes (pressKey / releaseKey).
  static constexpr uint32_t kVolumeUpKey = 0x101, kVolumeDownKey = 0x102;
  // Some scan codes of the keypad.
  enum ScanCode : uint8_t {
    kGreenKey = 1, kRedKey = 2, kSkypeKey = 3, kMuteKey = 4, kRecordKey = 5, kStopKey = 6,
    kDigit0 = 16, kDigit1 = 17, kDigit9 = 25, kStarKey = 26, kSharpKey = 28,
  };

  // What an LED shows: colour 0 dark, 1 red, 2 green, 3 orange; speed 0 steady, 1 slow, 2
  // medium, 3 fast.
  struct LEDState {
    uint8_t colour = 0;
    uint8_t speed = 0;
    bool operator==(const LEDState&) const = default;
  };
  struct LEDChange {
    foundation::Clock::time_point time;
    LEDState state;
  };

  explicit LumaHandset(uint32_t locationID, AudioForm form = AudioForm::Both);
  ~LumaHandset() override;

  // A scan code pressed or released (one keypad message each), or a volume key (its bit in the
  // reports). Holding is pressing without releasing; a double press is two presses. Nothing
  // while unplugged.
  void pressKey(uint32_t code) override;
  void releaseKey(uint32_t code) override;
  void setFirmware(uint8_t model, uint8_t firmware);

  LEDState led(int index) const;
  // The changes of an LED since power-on, with their times (the newest kKeptLEDChanges).
  static constexpr size_t kKeptLEDChanges = 512;
  std::vector<LEDChange> ledChanges(int index) const;
  uint8_t switchPosition(int index) const;
  // Reports refused, one line each with the bytes and why.
  std::vector<std::string> protocolErrors() const;

  std::vector<std::string> visibleState() const override;

 protected:
  void receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) override;
  void powerChanged(bool on) override;

 private:
  // A new message to the host (bytes 1.. of the message: length, type, payload).
  void sendMessage(std::vector<uint8_t> body);
  // The last message again with the volume keys' bits as they are now.
  void sendVolumeKeys();
  void sendReport();  // caller holds m_sendLock
  // Caller holds m_lock. The answer to a query, empty when none.
  std::vector<uint8_t> take(const std::vector<uint8_t>& report, foundation::Clock::time_point time);

  // Input reports go out in the order they are made.
  std::mutex m_sendLock;
  std::array<uint8_t, kMessageSize> m_lastMessage{};
  uint8_t m_counter = 0;
  uint8_t m_volumeKeys = 0;

  mutable std::mutex m_lock;
  uint8_t m_model = kModel, m_firmware = kFirmware;
  std::optional<uint8_t> m_hostCounter;  // of the host's message taken last
  std::optional<foundation::Clock::time_point> m_lastReport;
  std::array<std::vector<LEDChange>, 2> m_leds;
  std::array<uint8_t, 2> m_switches{};
  uint8_t m_heldKey = 0;  // the scan code held now; 0 none
  ProtocolErrors m_errors;
};

}  // namespace handsets
