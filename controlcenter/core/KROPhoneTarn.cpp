/*
 * Carries call state between the handset and Skype in both directions. Input reports pass a
 * duplicate check and an acknowledgement, then the firmware exchange, and only what that leaves
 * reaches the key switch, which drives Skype. Skype's call notices come back through
 * handleSkypeIncomingMessage, which compares the calls with m_TarnStat and m_IsTarnMute to choose
 * the commands to send. Both directions share those two fields, so a key that has already updated
 * them causes no second command when Skype's own notice follows.
 */
#include "controlcenter/core/KROPhoneTarn.h"

#include <cstdio>

#include "platform/foundation/ProcessReset.h"

#include "controlcenter/core/KROSkypeController.h"

namespace kro {

void KROPhoneTarn::initialize() {
  static foundation::OncePerProcess once;
  once.call([] { registerDefaultConfiguration(kModelKey, defaultConfiguration(1.0)); });
}

KROPhoneTarn::KROPhoneTarn() {
  initialize();
  m_HIDReportSize = kReportSize;
}

bool KROPhoneTarn::sendMCUReport(uint8_t code) { return sendCodeReport(code, kReportSize); }

template <class Field>
bool KROPhoneTarn::command(uint8_t code, Field& field, Field value) {
  // A failed send leaves the field at its old value, so a later Skype notice still finds a
  // difference and sends the command again.
  if (!sendMCUReport(code)) return false;
  field = value;  // only once the handset has it
  return true;
}

// The cast lets both arguments deduce the same Field; the bare enumerator would deduce TarnStat
// and not compile.
bool KROPhoneTarn::hookOff() { return command(kHookOff, m_TarnStat, int32_t(kStatOffHook)); }
bool KROPhoneTarn::hookOn() { return command(kHookOn, m_TarnStat, int32_t(kStatOnHook)); }
bool KROPhoneTarn::muteOff() { return command(kMuteOff, m_IsTarnMute, false); }
bool KROPhoneTarn::muteOn() { return command(kMuteOn, m_IsTarnMute, true); }
bool KROPhoneTarn::ringOutOn() { return command(kRingOutOn, m_TarnStat, int32_t(kStatRingingOut)); }
bool KROPhoneTarn::ringInOn() { return command(kRingInOn, m_TarnStat, int32_t(kStatRingingIn)); }
// Changes no field: m_TarnStat keeps its ringing value until a hook command replaces it.
bool KROPhoneTarn::ringOff() { return sendMCUReport(kRingOff); }

void KROPhoneTarn::prepareToWork() {
  ringOff();
  hookOn();
  sendMCUReport(kFirmwareQuery);
  KROPhone::prepareToWork();
}

void KROPhoneTarn::resetStatus() {
  // Set before the command goes out, so the fields read on hook and unmuted even when the send
  // fails.
  m_TarnStat = kStatOnHook;
  m_IsTarnMute = false;
  hookOn();
  KROPhone::resetStatus();
}

void KROPhoneTarn::ripMCUReportFrom(const uint8_t* report, uint8_t* message) {
  message[0] = report[1];
  message[1] = report[2];
}

void KROPhoneTarn::processHIDReport(tagREPORTREADER& reader) {
  if (reader.reportSize < 3) return;  // no code and sequence byte in it
  uint8_t message[2];
  ripMCUReportFrom(reader.buffer.data(), message);
  // With sequence bytes 5, 5, 6 the first and third messages are handled; the second is neither
  // acknowledged nor acted on.
  if (message[1] == m_RollingIn) return;  // the same message again
  m_RollingIn = message[1];
  sendMCUReport(uint8_t(kAcknowledge + m_RollingOut));
  m_RollingOut = (m_RollingOut + 1) % 4;
  processMCUReport(message);
}

std::string KROPhoneTarn::firmwareVersionText(const std::array<uint8_t, 4>& bytes) {
  char text[20];
  std::snprintf(text, sizeof text, "%x.%x.%x.%x", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

bool KROPhoneTarn::takeFirmwareByte(uint8_t code, uint8_t sequence) {
  const auto acknowledge = [this, sequence] {
    // This comes on top of the acknowledgement processHIDReport has sent, and is numbered from the
    // handset's sequence byte, not from m_RollingOut: sequence 6 gives 0x52.
    sendMCUReport(uint8_t(kAcknowledge + sequence % 4));
    m_FWByteDeadline = foundation::Clock::now() + foundation::seconds(kFirmwareByteLimit);
  };
  if (code == kFirmwareFollows) {
    m_FWQueryState = 1;
    m_FWVersion = {};
    acknowledge();
    return true;
  }
  // States 1 to 4 name the byte expected next, which also keeps the index below within the array.
  // In state 0 the code is left to the key switch.
  if (m_FWQueryState < 1 || m_FWQueryState > 4) return false;
  // No timer watches the deadline: an abandoned exchange keeps its state until the next message
  // arrives and is checked here.
  if (foundation::Clock::now() > m_FWByteDeadline) {
    // The exchange broke off: its bytes so far make no version, and this code is the handset's own.
    m_FWQueryState = 0;
    return false;
  }
  m_FWVersion[m_FWQueryState - 1] = code;
  // After the fourth byte the state is 5, so the version is stored and kFirmwareDone goes out in
  // place of another numbered acknowledgement.
  if (++m_FWQueryState <= 4) {
    acknowledge();
    return true;
  }
  m_FWQueryState = 0;
  setFirmwareVersion(firmwareVersionText(m_FWVersion));
  sendMCUReport(kFirmwareDone);
  return true;
}

void KROPhoneTarn::processMCUReport(const uint8_t* message) {
  const uint8_t code = message[0];
  // The bytes of a firmware version are data, never keys, whatever their value.
  if (takeFirmwareByte(code, message[1])) return;
  KROSkypeController* skype = skypeController();
  switch (code) {
    case kHandsetHookOff:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyYes);
      hookOff();
      m_IsTarnMute = false;
      break;
    case kHandsetHookOn:
      if (skype) skype->sendVKey(KROSkypeController::kVKeyNo);
      hookOn();
      break;
    case kHandsetMuteOff:
    case kHandsetMuteOn:
      // Only in a call: the handset's mute follows Skype's.
      if (m_TarnStat == kStatOffHook) {
        const bool mute = code == kHandsetMuteOn;
        // toggleMute only flips, so it is called just when Skype differs from the key; otherwise
        // it would turn the mute the wrong way.
        if (skype && skype->isSkypeMute() != mute) skype->toggleMute();
        m_IsTarnMute = mute;
      }
      break;
    case kCallKey:
      if (!skype) break;
      // A call in progress is held before a held one is considered, so with one of each the key
      // holds the active call.
      if (skype->isAnyCallInProgress()) skype->holdInprogressCall();
      else if (skype->isAnyCallHolding()) skype->unholdLatestCall();
      else skype->sendMessage("BTN_RELEASED YES");
      break;
    case kSkypeKey:
      if (skype) skype->activateSkype();
      break;
    default: return;
  }
  // Reached for each recognised key, even one that had no effect, such as mute outside a call;
  // unknown codes have returned above.
  makeCurrentPhone(listedSelf());
}

void KROPhoneTarn::handleSkypeIncomingMessage(const foundation::Notification& notification) {
  if (!isCallStateNotice(notification)) return;
  KROSkypeController* skype = skypeController();
  if (!skype) return;
  const bool inProgress = skype->isAnyCallInProgress();
  const bool incoming = skype->isAnyIncomingCallRinging();
  const bool outgoing = skype->isAnyOutgoingCallRinging();
  const bool ringing = skype->isAnyCallRinging();
  const bool holding = skype->isAnyCallHolding();
  const bool muted = skype->isSkypeMute();
  if (inProgress || holding) {
    if (m_TarnStat != kStatOffHook && !ringing) hookOff();
    // A second call ringing during a call moves m_TarnStat to a ringing value, so once the ringing
    // ends the next notice finds it not off hook and sends hookOff again.
    if (incoming) ringInOn();
    else if (outgoing) ringOutOn();
    else if (inProgress && muted) {
      if (!m_IsTarnMute) muteOn();
    } else if (m_IsTarnMute) {
      // Also reached when the only call is on hold: the light then goes out even if Skype is still
      // muted.
      muteOff();
    }
  } else if (incoming) {
    if (m_TarnStat != kStatRingingIn) ringInOn();
  } else if (outgoing) {
    if (m_TarnStat != kStatRingingOut) ringOutOn();
  } else if (m_TarnStat != kStatOnHook) {
    hookOn();
  }
}

}  // namespace kro
