#include "controlcenter/core/KROPhoneKite1v1.h"

#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/QuitSignals.h"

namespace kro {

namespace {

struct KeyCode {
  uint8_t code;
  int32_t first, second = 0;  // logical keys; second 0 when there is one
};

constexpr KeyCode kKeyCodes[] = {
    {0x1C, KROPhone::kKeySkype},  {0x1D, KROPhone::kKeyUp},         {0x1E, KROPhone::kKeyDown},
    {0x1F, KROPhone::kKeyNo},     {0x20, KROPhone::kKeyYes},        {0x2F, KROPhone::kKeyMute},
    {0x32, KROPhone::kKeyVolumeUp}, {0x33, KROPhone::kKeyVolumeDown}, {0xB0, KROPhone::kKeyDigit0},
    {0xB1, KROPhone::kKeyDigit1}, {0xB2, KROPhone::kKeyDigit2},     {0xB3, KROPhone::kKeyDigit3},
    {0xB4, KROPhone::kKeyDigit4}, {0xB5, KROPhone::kKeyDigit5},     {0xB6, KROPhone::kKeyDigit6},
    {0xB7, KROPhone::kKeyDigit7}, {0xB8, KROPhone::kKeyDigit8},     {0xB9, KROPhone::kKeyDigit9},
    {0xBA, KROPhone::kKeyStar},   {0xBB, KROPhone::kKeySharp},      {0xC1, KROPhone::kKeyOut},
    {0xC2, KROPhone::kKeyHide},   {0xC3, KROPhone::kKeyList},       {0xC4, KROPhone::kKeyNo, KROPhone::kKeyOut},
    {0xF1, KROPhone::kKeyF1},     {0xF2, KROPhone::kKeyF2},         {0xF3, KROPhone::kKeyF3},
};

}  // namespace

const std::array<std::array<uint8_t, 5>, 10> KROPhoneKite1v1::kMelodies = {{
    {0xE6, 0xEA, 0x14, 0x19, 0x14},
    {0xE8, 0xF0, 0x0A, 0x19, 0x28},
    {0xEA, 0xEE, 0x0A, 0x19, 0x28},
    {0xD2, 0xDA, 0x0A, 0x19, 0x28},
    {0xE0, 0xE8, 0x0A, 0x19, 0x28},
    {0xE6, 0xEA, 0x0A, 0x12, 0x28},
    {0xE6, 0xEA, 0x0A, 0x0C, 0x28},
    {0xE6, 0xEA, 0x05, 0x28, 0x28},
    {0xEE, 0xF0, 0x0A, 0x19, 0x28},
    {0xDA, 0xE0, 0x0A, 0x19, 0x28},
}};

KROPhoneKite1v1::KROPhoneKite1v1() {
  m_HIDReportSize = kReportSize;
  m_OutputChannel = 1;
}

KROPhoneKite1v1::~KROPhoneKite1v1() { stopFamilyWork(); }

void KROPhoneKite1v1::ripMCUReportFrom(const uint8_t* report, uint8_t* message) {
  message[0] = report[1];
  message[1] = report[2];
}

void KROPhoneKite1v1::processHIDReport(tagREPORTREADER& reader) {
  if (reader.reportSize < 3) return;  // no code and counter in it
  uint8_t message[2];
  ripMCUReportFrom(reader.buffer.data(), message);
  if (message[1] == m_RollingIn) return;  // a repeat
  m_RollingIn = message[1];
  processMCUReport(message);
}

void KROPhoneKite1v1::processMCUReport(const uint8_t* message) {
  const uint8_t code = message[0];
  if (isLateFirmwareAnswer(code)) return;
  if (m_WaitForFWVersionHiByte) {
    m_FWVersionHiByte = code;
    m_WaitForFWVersionHiByte = false;
    m_WaitForAck = false;
  } else if (m_WaitForFWVersionLoByte) {
    m_FWVersionLoByte = code;
    setFirmwareVersion(firmwareVersionText(m_FWVersionHiByte, m_FWVersionLoByte));
    m_WaitForFWVersionLoByte = false;
    m_WaitForAck = false;
  } else if (code == kAcknowledge) {
    m_WaitForAck = false;
  } else {
    handleKeyInput(code, kKeyPressed);
  }
}

void KROPhoneKite1v1::handleKeyInput(int32_t code, int32_t keyAttr) {
  for (const KeyCode& k : kKeyCodes) {
    if (k.code != code) continue;
    KROPhoneCatKite1::handleKeyInput(k.first, keyAttr);
    if (k.second) KROPhoneCatKite1::handleKeyInput(k.second, keyAttr);
    return;
  }
}

bool KROPhoneKite1v1::sendMCUReport(uint8_t command) { return sendCodeReport(command, kReportSize); }

std::string KROPhoneKite1v1::firmwareVersionText(uint8_t high, uint8_t low) {
  const std::string digits = std::to_string(high) + std::to_string(low);
  std::string text;
  for (size_t i = 0; i < digits.size() && i < 4; ++i) {
    if (i > 0) text += '.';
    text += digits[i];
  }
  return text;
}

bool KROPhoneKite1v1::isLateFirmwareAnswer(uint8_t code) {
  // Acknowledgements of other commands come in between; they are not the answer.
  if (m_LateAnswers == 0 || code == kAcknowledge) return false;
  if (foundation::Clock::now() >= m_LateAnswerDeadline) {
    m_LateAnswers = 0;  // the answers never came: codes are keys again
    return false;
  }
  --m_LateAnswers;
  return true;
}

bool KROPhoneKite1v1::awaitFirmwareByte(bool& waiting) {
  const auto deadline = foundation::Clock::now() + foundation::seconds(kFirmwareWaitLimit);
  while (waiting) {
    if (foundation::Clock::now() >= deadline ||
        !foundation::runLoopUnlessQuit(foundation::seconds(kFirmwareWaitSlice))) {
      waiting = false;
      // The handset may still answer: that byte is dropped when it comes soon, a key afterwards.
      ++m_LateAnswers;
      m_LateAnswerDeadline = foundation::Clock::now() + foundation::seconds(kLateAnswerLimit);
      return false;
    }
  }
  return true;
}

void KROPhoneKite1v1::getFWInfo() {
  // The handset may be unplugged while the loop runs: it stays until the query is over.
  const auto self = weak_from_this().lock();
  m_WaitForFWVersionHiByte = true;
  if (!sendMCUReport(kFirmwareHighByte)) {
    m_WaitForFWVersionHiByte = false;
    return;
  }
  if (!awaitFirmwareByte(m_WaitForFWVersionHiByte)) return;
  m_WaitForFWVersionLoByte = true;
  if (!sendMCUReport(kFirmwareLowByte)) {
    m_WaitForFWVersionLoByte = false;
    return;
  }
  awaitFirmwareByte(m_WaitForFWVersionLoByte);
}

void KROPhoneKite1v1::prepareToWork() {
  getFWInfo();
  getFWInfo();
  KROPhoneCatKite1::prepareToWork();
}

bool KROPhoneKite1v1::setLED(bool on) {
  const uint8_t report[kReportSize] = {kLEDReport, 0x00, 0x00, on ? kLEDOn : kLEDOff, 0x00, 0x00, 0x00};
  if (!sendHIDReport(report, kReportSize)) return false;
  m_IsLEDON = on;
  return true;
}

bool KROPhoneKite1v1::ringOn() {
  if (m_RingStyle == 0) return false;
  if (m_ProgrammingRing) {
    m_RingerAfterProgramming = Ringer::on;
    return true;
  }
  if (!sendMCUReport(kRingerOn)) return false;
  m_IsRingOn = true;
  return true;
}

bool KROPhoneKite1v1::ringOff() {
  if (m_ProgrammingRing) {
    m_RingerAfterProgramming = Ringer::off;
    return true;
  }
  if (!sendMCUReport(kRingerOff)) return false;
  m_IsRingOn = false;
  return true;
}

void KROPhoneKite1v1::programMelody(int32_t style) {
  if (sendMCUReport(kRingerOff)) m_IsRingOn = false;
  if (style < 1 || style > int32_t(kMelodies.size())) return;
  const auto& melody = kMelodies[size_t(style - 1)];
  for (size_t i = 0; i < melody.size(); ++i) {
    for (uint8_t byte : {uint8_t(kMelodyParameter1 + i), melody[i]}) {
      sendMCUReport(byte);
      foundation::runLoopUnlessQuit(foundation::seconds(kMelodyPause));
    }
  }
}

void KROPhoneKite1v1::setRingStyle(int32_t style) {
  // The newest request counts at once (the next-style key counts on from it) ...
  m_RingStyle = style;
  m_PendingRingStyle = style;
  // ... but a melody being programmed is finished first, and the loop below takes this one up.
  if (m_ProgrammingRing) return;
  const auto self = weak_from_this().lock();  // the pauses run the run loop
  m_ProgrammingRing = true;
  while (m_PendingRingStyle) {
    const int32_t next = *m_PendingRingStyle;
    m_PendingRingStyle.reset();
    programMelody(next);
    // What is stored is what the handset now holds.
    if (storeRingStyle(next, true)) foundation::NotificationCenter::defaultCenter().post("Kite1RingStyleChanged");
  }
  m_ProgrammingRing = false;
  if (const auto ringer = std::exchange(m_RingerAfterProgramming, std::nullopt)) {
    switch (*ringer) {
      case Ringer::on: ringOn(); break;
      case Ringer::off: ringOff(); break;
      case Ringer::preview: ringPreview(); break;
    }
  }
}

void KROPhoneKite1v1::ringPreview() {
  if (m_ProgrammingRing) {
    m_RingerAfterProgramming = Ringer::preview;
    return;
  }
  previewRing(kRingPreviewSeconds);
}

}  // namespace kro
