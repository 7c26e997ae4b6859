// The Tarn handset (USB product 0x0303). Its microcontroller exchanges one-byte codes in 7-byte
// HID reports.
//
//   input    [1] the code, [2] a sequence byte; a message whose sequence byte is the one of the
//            message before is the same message again. Each new message is acknowledged with
//            50..53 (a counter of our own, 0 to 3) before it is acted on.
//   output   [2] the code, every other byte 0; a code that fails is tried once more.
//
// The handset's codes: 1F hook off, 20 hook on, 2E mute off, 2F mute on, 31 the call key, BF the
// Skype key, and 09, after which the next four messages carry the firmware version's bytes, each
// within a second of the one before: an exchange that stops short is over then, and what comes
// later is a code again.
// Ours: 09 asks for the firmware version, 06 ends that exchange, 1F and 20 take the line off and
// on hook, 2E and 2F the mute light, 9E and 98 ring for an incoming and an outgoing call, 9F
// ends the ringing. Starting, the handset is told to stop ringing and go on hook, and is asked
// for its version; every Skype call text then brings its hook, ringer and mute light in step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "controlcenter/core/KROPhone.h"
#include "platform/foundation/Clock.h"

namespace kro {

class KROPhoneTarn : public KROPhone {
 public:
  static constexpr const char* kModelKey = "KROPhoneTarn";
  static constexpr uint16_t kReportSize = 7;
  enum HandsetCode : uint8_t {
    kFirmwareFollows = 0x09, kHandsetHookOff = 0x1F, kHandsetHookOn = 0x20, kHandsetMuteOff = 0x2E,
    kHandsetMuteOn = 0x2F, kCallKey = 0x31, kSkypeKey = 0xBF,
  };
  enum Command : uint8_t {
    kFirmwareQuery = 0x09, kFirmwareDone = 0x06, kHookOff = 0x1F, kHookOn = 0x20, kMuteOff = 0x2E, kMuteOn = 0x2F,
    kRingOutOn = 0x98, kRingInOn = 0x9E, kRingOff = 0x9F, kAcknowledge = 0x50,
  };
  // How long the next byte of a firmware exchange may take.
  static constexpr double kFirmwareByteLimit = 1.0;
  // The handset's state as last commanded.
  enum TarnStat : int32_t { kStatOnHook = 0, kStatRingingIn = 1, kStatRingingOut = 2, kStatOffHook = 3 };

  // Writes the model's defaults once per run.
  static void initialize();

  KROPhoneTarn();
  std::string modelKey() const override { return kModelKey; }

  void prepareToWork() override;
  void resetStatus() override;
  void processHIDReport(tagREPORTREADER& reader) override;
  // Code and sequence byte of an input report.
  static void ripMCUReportFrom(const uint8_t* report, uint8_t* message);
  void processMCUReport(const uint8_t* message);
  // One code as one output report, tried twice.
  bool sendMCUReport(uint8_t code);

  bool hookOff();
  bool hookOn();
  bool muteOn();
  bool muteOff();
  bool ringInOn();
  bool ringOutOn();
  bool ringOff();

  void handleSkypeIncomingMessage(const foundation::Notification& notification) override;

  // The four firmware bytes in lower-case hexadecimal joined by "." (1, 0, 0x1A, 3 give
  // 1.0.1a.3).
  static std::string firmwareVersionText(const std::array<uint8_t, 4>& bytes);

 protected:
  std::optional<OutputVolumeChannels> outputVolumeChannels() const override { return OutputVolumeChannels{1, {1, 2}}; }

 private:
  // Sends a command; sets `field` to `value` when it went out.
  template <class Field>
  bool command(uint8_t code, Field& field, Field value);
  // The firmware exchange's part of a message; true when the message belonged to it.
  bool takeFirmwareByte(uint8_t code, uint8_t sequence);

  uint8_t m_RollingIn = 0xFF;
  uint8_t m_RollingOut = 0;
  int32_t m_TarnStat = kStatOnHook;
  bool m_IsTarnMute = false;
  uint8_t m_FWQueryState = 0;
  std::array<uint8_t, 4> m_FWVersion{};
  foundation::Clock::time_point m_FWByteDeadline{};
};

}  // namespace kro
