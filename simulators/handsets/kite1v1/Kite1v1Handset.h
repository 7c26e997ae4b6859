// The Kite-1 keypad handset in its first version: USB product 0x0403, one HID interface
// (telephony page) exchanging 7-byte reports with the host, one LED and a ringer with a
// programmable melody.
//
// What the host sends, and what the firmware does with it:
//   command report  00 00 cc 00 00 00 00
//                     90  answers the firmware version's high byte (as an input code)
//                     91  answers the low byte
//                     9E  the ringer sounds the melody last programmed
//                     9F  the ringer stops
//                     81..85  melody parameter 1..5; the next command report carries its value
//                   every command but 90 and 91 (and every melody value) is acknowledged with 5A
//   LED report      C0 00 00 ll 00 00 00, ll 40 on, 42 off
// Anything else, or a report of the wrong length, is refused and noted as a protocol error.
//
// Input reports: xx cc rr 00 00 00 00, cc the code (a key, an acknowledgement, a firmware
// byte), rr a counter that changes with every report (0, 1, 2, ... after power-on).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulators/handsets/frame/ProtocolErrors.h"
#include "simulators/handsets/frame/SimulatedHandset.h"
#include "simulators/handsets/frame/SwitchLog.h"

namespace handsets {

class Kite1v1Handset : public SimulatedHandset {
 public:
  static constexpr uint16_t kProductID = 0x0403;
  static constexpr const char* kProductName = "Kite-1 USB Phone";
  static constexpr size_t kReportSize = 7;
  static constexpr uint8_t kAcknowledge = 0x5A;
  // The firmware bytes the handset answers unless told otherwise (version text 1.6.3.7).
  static constexpr uint8_t kFirmwareHigh = 16, kFirmwareLow = 37;

  explicit Kite1v1Handset(uint32_t locationID);
  ~Kite1v1Handset() override;

  // A key code of the handset (0x1C Skype, 0xB0..0xB9 digits, 0xF1..0xF3 F1 to F3, ...): one
  // input report with the next counter. Nothing while unplugged.
  void pressKey(uint32_t code) override;
  // The firmware's version bytes, and whether it answers the version queries at all.
  void setFirmware(uint8_t high, uint8_t low);
  void setAnswersFirmwareQueries(bool answers);

  bool isLEDOn() const;
  // Every change of the LED since power-on, with its time.
  std::vector<SwitchLog::Change> ledChanges() const;
  bool isRinging() const;
  // The five melody parameters as programmed (nullopt for one never written since power-on).
  std::array<std::optional<uint8_t>, 5> melody() const;
  // Reports refused, one line each with the bytes and why.
  std::vector<std::string> protocolErrors() const;

  std::vector<std::string> visibleState() const override;

 protected:
  void receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) override;
  void powerChanged(bool on) override;

 private:
  // The code in an input report with the next counter.
  void answer(uint8_t code);

  // Input reports go out in the order of their counters. (Plugging in holds the frame's lock
  // while it resets the counter, and a send takes that lock: the reset takes no lock of ours.)
  std::mutex m_answerLock;
  std::atomic<uint8_t> m_counter{0};
  mutable std::mutex m_lock;
  uint8_t m_firmwareHigh = kFirmwareHigh, m_firmwareLow = kFirmwareLow;
  bool m_answersFirmware = true;
  SwitchLog m_led;
  bool m_ringing = false;
  std::array<std::optional<uint8_t>, 5> m_melody;
  int m_melodyParameter = -1;  // the parameter whose value comes next; -1 none
  ProtocolErrors m_errors;
};

}  // namespace handsets
