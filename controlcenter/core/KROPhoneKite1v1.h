// The Kite-1 first version (USB product 0x0403): the handset's microcontroller speaks in 7-byte
// HID reports over the HID connection of KROPhone.
//
//   input   [1] code, [2] rolling counter; a report with the counter of the one before is a
//           repeat and is dropped. Code 0x5A acknowledges; while a firmware byte is awaited the
//           code is that byte; any other code is a key.
//   command [2] the command byte, every other byte 0:
//           0x90 / 0x91 report the firmware version's high / low byte, 0x9E ringer on with the
//           melody last programmed, 0x9F ringer off, 0x81..0x85 ring melody parameters 1..5,
//           each followed by one more command report carrying the value.
//   LED     [0] 0xC0, [3] 0x40 on or 0x42 off, every other byte 0.
//
// Starting, the handset is asked twice for its firmware version, then the family starts and the
// stored ring style programs the melody. The waits for the firmware bytes and the pauses between
// the melody reports keep the run loop running, so the rest of the program goes on meanwhile.
//
// A melody is programmed as register/value pairs, so nothing else may go out in between: a ring
// style asked for while one is being programmed is programmed once that one is done (the newest
// request wins), and the ringer commands of that time wait for it as well.
//
// A firmware byte that has not come within its second is given up. The handset still owes that
// answer, so the first code within the following second is taken for it and dropped: a slow
// handset's version bytes never act as keys (0x20 would be Yes, 0x2F Mute).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controlcenter/core/KROPhoneCatKite1.h"
#include "platform/foundation/Clock.h"

namespace kro {

class KROPhoneKite1v1 : public KROPhoneCatKite1 {
 public:
  static constexpr uint16_t kReportSize = 7;
  enum Command : uint8_t {
    kFirmwareHighByte = 0x90,
    kFirmwareLowByte = 0x91,
    kRingerOn = 0x9E,
    kRingerOff = 0x9F,
    kMelodyParameter1 = 0x81,  // to 0x85
  };
  static constexpr uint8_t kAcknowledge = 0x5A;
  static constexpr uint8_t kLEDReport = 0xC0, kLEDOn = 0x40, kLEDOff = 0x42;
  static constexpr double kFirmwareWaitSlice = 0.1;  // seconds the run loop runs between two looks
  static constexpr double kFirmwareWaitLimit = 1.0;  // a byte that has not come by then never will
  static constexpr double kLateAnswerLimit = 1.0;    // after a given-up byte, how long a code is taken for it
  static constexpr double kMelodyPause = 0.02;       // after each melody report
  static constexpr double kRingPreviewSeconds = 0.8;
  // The five melody parameters of ring styles 1 to 10 (style 0 is silence).
  static const std::array<std::array<uint8_t, 5>, 10> kMelodies;

  KROPhoneKite1v1();
  ~KROPhoneKite1v1() override;  // the LED thread has ended first

  void processHIDReport(tagREPORTREADER& reader) override;
  // Bytes 1 and 2 of an input report: code and rolling counter.
  static void ripMCUReportFrom(const uint8_t* report, uint8_t* message);
  void processMCUReport(const uint8_t* message);
  // Late firmware answers still owed (and dropped when they come).
  int lateFirmwareAnswers() const { return m_LateAnswers; }
  // A key code of the handset (attribute 0): its logical keys to the family.
  void handleKeyInput(int32_t code, int32_t keyAttr) override;

  // One command report, tried once more when it fails; false when both failed.
  bool sendMCUReport(uint8_t command);
  // Asks for both firmware bytes, each awaited up to kFirmwareWaitLimit; the version text is set
  // once both have come. A byte that does not come ends the query.
  void getFWInfo();
  void prepareToWork() override;

  bool setLED(bool on) override;
  bool ringOn() override;
  bool ringOff() override;
  void setRingStyle(int32_t style) override;
  void ringPreview() override;

  // The version text of the two firmware bytes: their decimal digits, the first four of them
  // joined by "." (16 and 37 give 1.6.3.7; 1 and 5 give 1.5).
  static std::string firmwareVersionText(uint8_t high, uint8_t low);

 private:
  // Runs the run loop in slices until `waiting` is cleared; false (and cleared) when the byte did
  // not come in time or the program quits.
  bool awaitFirmwareByte(bool& waiting);
  // The melody of one style, register and value reports with their pauses.
  void programMelody(int32_t style);
  // Whether the code is the late answer to a firmware query that was given up.
  bool isLateFirmwareAnswer(uint8_t code);

  // What the ringer is to do once the melody being programmed is in.
  enum class Ringer { on, off, preview };
  bool m_ProgrammingRing = false;
  std::optional<int32_t> m_PendingRingStyle;
  std::optional<Ringer> m_RingerAfterProgramming;
  int m_LateAnswers = 0;
  foundation::Clock::time_point m_LateAnswerDeadline{};

  uint8_t m_RollingIn = 0xFF;
  bool m_WaitForAck = false;
  bool m_WaitForFWVersionHiByte = false;
  uint8_t m_FWVersionHiByte = 0;
  bool m_WaitForFWVersionLoByte = false;
  uint8_t m_FWVersionLoByte = 0;
};

}  // namespace kro
