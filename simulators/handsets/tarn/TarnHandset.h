// The Tarn handset: USB product 0x0303, one HID interface (telephony page) exchanging 7-byte
// reports of one-byte codes: a hook, a mute key with its light, a call key, a Skype key and a
// ringer.
//
// To the host, input report 00 cc ss 00 00 00 00: cc the code, ss a sequence byte that is 0 for
// the first message after power-on and grows by one with every message.
//   1F hook off (picked up)     20 hook on (put down)
//   2E mute off                 2F mute on
//   31 call key                 BF Skype key
//   09 a firmware version follows; the next four messages carry its four bytes
// From the host, output report 00 00 cc 00 00 00 00:
//   50..53  acknowledges the message whose sequence byte is that modulo 4 (50 + ss % 4); the
//           same acknowledgement again is harmless
//   09      firmware version query: the handset sends 09, then the four firmware bytes, each
//           once the message before it has been acknowledged
//   06      ends the firmware exchange, after the fourth byte has been acknowledged
//   1F, 20  open and close the line (off hook, on hook); either stops the ringer
//   2E, 2F  mute light off, on
//   98, 9E  ring for an outgoing, an incoming call, until 1F, 20 or 9F
//   9F      ringer off
// Anything else (a wrong length, stray bytes, an unknown code, an acknowledgement of no message
// sent, an 06 out of turn) is refused and noted as a protocol error.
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

class TarnHandset : public SimulatedHandset {
 public:
  static constexpr uint16_t kProductID = 0x0303;
  static constexpr const char* kProductName = "Tarn USB Phone";
  static constexpr size_t kReportSize = 7;
  // Codes of the handset (pressKey).
  enum Code : uint8_t {
    kFirmwareFollows = 0x09, kHookOff = 0x1F, kHookOn = 0x20, kMuteOff = 0x2E, kMuteOn = 0x2F,
    kCallKey = 0x31, kSkypeKey = 0xBF,
  };
  // The firmware bytes the handset answers unless told otherwise (version text 1.0.1a.3).
  static constexpr std::array<uint8_t, 4> kFirmware{0x01, 0x00, 0x1A, 0x03};

  enum class Ringer { Silent, Incoming, Outgoing };

  explicit TarnHandset(uint32_t locationID, AudioForm form = AudioForm::Both);
  ~TarnHandset() override;

  // A code of the handset as its next message. Its keys send a code when pressed; nothing is
  // sent on release. Nothing while unplugged.
  void pressKey(uint32_t code) override;
  void setFirmware(const std::array<uint8_t, 4>& bytes);

  bool isLineOpen() const;
  Ringer ringer() const;
  bool isMuteLightOn() const;
  // Firmware exchanges ended with 06 since power-on.
  int firmwareExchanges() const;
  // Reports refused, one line each with the bytes and why.
  std::vector<std::string> protocolErrors() const;

  std::vector<std::string> visibleState() const override;

 protected:
  void receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) override;
  void powerChanged(bool on) override;

 private:
  // One message with the next sequence byte.
  void sendCode(uint8_t code);
  // Caller holds m_lock: the code to send in answer, if any.
  std::optional<uint8_t> take(uint8_t code, const std::vector<uint8_t>& report);
  std::optional<uint8_t> takeAcknowledgement(uint8_t ack, const std::vector<uint8_t>& report);

  // Messages go out in the order of their sequence bytes.
  std::mutex m_sendLock;
  uint8_t m_sequence = 0;

  mutable std::mutex m_lock;
  std::array<uint8_t, 4> m_firmware = kFirmware;
  std::optional<uint8_t> m_lastSent;   // sequence byte of the last message sent
  std::optional<uint8_t> m_lastAcked;  // and of the last one acknowledged
  // The firmware exchange: -1 none; 0 to 3 the byte that goes out at the next acknowledgement;
  // 4 all sent, waiting for the last acknowledgement; 5 waiting for 06.
  int m_exchange = -1;
  int m_exchanges = 0;
  bool m_lineOpen = false;
  Ringer m_ringer = Ringer::Silent;
  bool m_muteLight = false;
  ProtocolErrors m_errors;
};

}  // namespace handsets
