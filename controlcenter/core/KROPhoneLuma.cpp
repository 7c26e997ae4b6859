#include "controlcenter/core/KROPhoneLuma.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/ProcessReset.h"

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/KROSystemAudio.h"
#include "controlcenter/core/KROTimeUtility.h"
#include "platform/foundation/QuitSignals.h"

namespace kro {

namespace {

constexpr uint8_t kMessageStart = 0x80;  // the counter byte of our messages before the counter
constexpr uint8_t kQuery = 0x00, kSetLEDOperation = 0x03, kSetSwitchOperation = 0x01;
constexpr uint8_t kReleased = 0x80;

// Bytes the handset's messages must carry for what is read of them: the feature reply's number,
// model and firmware bytes; the keypad message's key byte.
constexpr uint8_t kFeatureReplyLength = 4, kKeypadLength = 3;

}  // namespace

void KROPhoneLuma::initialize() {
  static foundation::OncePerProcess once;
  once.call([] { registerDefaultConfiguration(kModelKey, defaultConfiguration(0.6)); });
}

KROPhoneLuma::KROPhoneLuma() : m_KeyTranslator(std::make_unique<KROKeyTranslator>()) {
  initialize();
  m_HIDReportSize = kReportSize;
  getAudioInMute();
}

KROPhoneLuma::~KROPhoneLuma() {
  if (m_longPressTimer) m_longPressTimer->invalidate();
}

// Sending.

void KROPhoneLuma::signalDTR(uint8_t* report) {
  report[0] = 0xE0;
  report[3] = fDTR ? 0x51 : 0x50;
  fDTR = !fDTR;
}

bool KROPhoneLuma::sendHIDReport(const uint8_t* buffer, uint16_t size) {
  if (KROTimeUtility::getTimeStamp() - m_LastHIDReportSentTime < kReportSpacing)
    foundation::Clock::sleepFor(foundation::seconds(kReportSpacing));
  m_LastHIDReportSentTime = KROTimeUtility::getTimeStamp();
  return KROPhone::sendHIDReport(buffer, size);
}

bool KROPhoneLuma::sendMCUReport(const uint8_t* message, uint16_t size) {
  if (size == 0) return false;
  const size_t n = std::min<size_t>(size, kMessageSize);
  uint8_t report[kReportSize] = {};
  report[0] = 0xF0;
  report[2] = uint8_t(message[0] | (m_RollingOut & 7));
  for (size_t i = 1; i < n; ++i) report[6 + i] = message[i];
  for (int attempt = 0; attempt < 2; ++attempt) {
    signalDTR(report);
    if (sendHIDReport(report, kReportSize)) {
      m_GPIOCount = !m_GPIOCount;
      m_RollingOut = (m_RollingOut + 1) & 7;
      return true;
    }
  }
  return false;
}

bool KROPhoneLuma::sendMessage(std::initializer_list<uint8_t> bytes) {
  uint8_t message[kMessageSize] = {};
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kMessageSize), message);
  return sendMCUReport(message, kMessageSize);
}

bool KROPhoneLuma::getFeature(uint8_t feature, uint8_t extendId) {
  const uint8_t type = feature > 15 ? kExtendedFeature : kFeature;
  const bool extended = feature >= 2 && feature <= 4;
  return sendMessage({kMessageStart, uint8_t(extended ? 3 : 2), type, uint8_t(feature & 0x0F),
                      uint8_t(extended ? extendId : 0)});
}

bool KROPhoneLuma::getKeypad(uint8_t id) { return sendMessage({kMessageStart, 0x02, kKeypad, id}); }
bool KROPhoneLuma::getSwitch(uint8_t id) { return sendMessage({kMessageStart, 0x03, kSwitch, kQuery, id}); }
bool KROPhoneLuma::getLED(uint8_t id) { return sendMessage({kMessageStart, 0x03, kLED, kQuery, id}); }
bool KROPhoneLuma::getToner(uint8_t id) { return sendMessage({kMessageStart, 0x03, kToner, kQuery, id}); }

bool KROPhoneLuma::setLED(uint8_t led, uint8_t color, uint8_t blinkSpeed) {
  return sendMessage({kMessageStart, 0x05, kLED, kSetLEDOperation, led, uint8_t(color & 3), uint8_t(blinkSpeed & 3)});
}

bool KROPhoneLuma::setSwitch(uint8_t sw, uint8_t position) {
  return sendMessage({kMessageStart, 0x04, kSwitch, kSetSwitchOperation, sw, position});
}

// Starting.

void KROPhoneLuma::prepareToWork() {
  const auto self = weak_from_this().lock();  // the handset may be unplugged while the loop runs
  getSwitch(0);
  getSwitch(0);
  getFeature(0, 0);
  getSwitch(1);
  foundation::runLoopUnlessQuit(foundation::seconds(kStartReplyTime));
  resetStatus();
  if (KRORecorderController* recorder = recorderController()) recorder->refresh();
  KROPhone::prepareToWork();
}

void KROPhoneLuma::resetStatus() {
  setLED(1, kLEDDark, 0);
  setLED(0, kLEDDark, 0);
}

std::optional<std::string> KROPhoneLuma::firmwareVersion() {
  if (m_FirmwareVersion) return m_FirmwareVersion;
  getFeature(0, 0);
  return std::nullopt;
}

std::string KROPhoneLuma::firmwareVersionText(uint8_t firmware) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02X", firmware);
  return std::string(1, digits[0]) + "." + digits[1];
}

// Receiving.

void KROPhoneLuma::ripMCUReportFrom(const uint8_t* report, uint8_t* message) {
  message[0] = report[1];
  message[1] = report[2];
  for (size_t i = 2; i < kMessageSize; ++i) message[i] = report[i + 5];
}

void KROPhoneLuma::processHIDReport(tagREPORTREADER& reader) {
  // Byte 14 carries the message's last byte: a shorter report has no whole message in it.
  if (reader.reportSize < kReportSize - 1) return;
  const uint8_t* report = reader.buffer.data();
  m_KeyStateMap = 0;
  m_KeyStateMapExt = 0;
  uint8_t message[kMessageSize];
  ripMCUReportFrom(report, message);

  bool isNew;
  if (m_HIDSynced == 0) {
    // The link starts with the answer to the first switch query; what came before is passed over.
    m_HIDSynced = 1;
    isNew = message[2] == kSwitch && (message[0] & 0x80) && message[1] >= 4 && message[4] == 0;
    if (!isNew) m_RollingIn = message[0];
  } else {
    isNew = message[0] != m_RollingIn;
  }
  if (isNew && m_HIDSynced <= 1) m_HIDSynced = 2;

  // The volume keys are states of every report, not messages.
  if (report[0] & 0x01) processVolumeUp();
  if (report[0] & 0x02) processVolumeDown();
  m_KeyStateMapExt = report[0];

  if (!isNew) return;
  m_RollingIn = message[0];
  switch (message[2]) {
    case kFeature: processFeatureReport(message); break;
    case kKeypad: processKeypadReport(message); break;
    case kLED: processLEDReport(message); break;
    case kSwitch: processSwitchReport(message); break;
    default: break;  // taken, nothing to do
  }
}

void KROPhoneLuma::processFeatureReport(const uint8_t* message) {
  if (message[1] < kFeatureReplyLength || message[3] != 0) return;
  m_ModelID = message[4];
  m_FWVersion = message[5];
  setFirmwareVersion(firmwareVersionText(m_FWVersion));
  if (m_HIDSynced <= 2) ++m_HIDSynced;
}

void KROPhoneLuma::processKeypadReport(const uint8_t* message) {
  if (message[1] < kKeypadLength) return;
  ++m_KeypadReportCount;
  const uint8_t code = message[4] & 0x7F;
  const uint64_t bit = uint64_t(1) << (code % 64);
  const double now = KROTimeUtility::getTimeStamp();
  if (message[4] & kReleased) {
    m_KeyStateMap &= ~bit;
    m_LastKeyUpScanCode = code;
    m_LastKeyUpTime = now;
    processKeypadInput(code, kKeyUp, kKeyPlain);
    return;
  }
  m_KeyStateMap |= bit;
  const bool doubleClick = code == m_LastKeyDownScanCode && now - m_LastKeyDownTime < kDoubleClickTime;
  m_LastKeyDownScanCode = code;
  m_LastKeyDownTime = now;
  scheduleLongPressCheck(kLongPressTime, m_KeypadReportCount, code);
  processKeypadInput(code, kKeyDown, doubleClick ? kKeyDoubleClick : kKeyPlain);
}

void KROPhoneLuma::scheduleLongPressCheck(double seconds, uint64_t reportCount, uint8_t scanCode) {
  // A check still pending belongs to an earlier keypad message: it would find the count moved on.
  if (m_longPressTimer) m_longPressTimer->invalidate();
  // Only the latest check can fire: what it looks for is kept here, and the callback (made on
  // every keypad message) holds nothing but the handset.
  m_longPressReportCount = reportCount;
  m_longPressScanCode = scanCode;
  m_longPressTimer = foundation::Timer::scheduled(foundation::seconds(seconds), false, [this](foundation::Timer&) {
    checkForLongPress(m_longPressReportCount, m_longPressScanCode);
  });
}

void KROPhoneLuma::checkForLongPress(uint64_t reportCount, uint8_t scanCode) {
  if (reportCount != m_KeypadReportCount) return;  // released, or another key came
  processKeypadInput(scanCode, kKeyDown, kKeyLongPress);
  scheduleLongPressCheck(kRepeatTime, reportCount, scanCode);
}

void KROPhoneLuma::processVolumeUp() {
  if (containsAudioDevice(KROSystemAudio::audioOut())) return;
  KROPhone::processVolumeUp();
}

void KROPhoneLuma::processVolumeDown() {
  if (containsAudioDevice(KROSystemAudio::audioOut())) return;
  KROPhone::processVolumeDown();
}

// Actions.

void KROPhoneLuma::processKeypadInput(uint8_t scanCode, int32_t state, int32_t keyAttr) {
  const auto name = m_KeyTranslator->translate(scanCode, 0);
  if (!name) return;
  makeCurrentPhone(listedSelf());
  if (state != kKeyDown) return;
  KROSkypeController* skype = skypeController();
  KRORecorderController* recorder = recorderController();

  if (*name == "KEY_REDNO" && keyAttr == kKeyLongPress) {
    if (skype) skype->hideSkype();
    return;
  }
  if (keyAttr != kKeyPlain) return;
  if (*name == "KEY_SKYPE") {
    if (!skype) return;
    const bool front = skype->isFrontMost();
    skype->activateSkype();
    if (front) skype->sendMessage("BTN_RELEASED SKYPE");
  } else if (*name == "KEY_GREENYES") {
    if (!skype) return;
    if (skype->isAnyCallInProgress()) skype->holdInprogressCall();
    else if (skype->isAnyIncomingCallRinging()) skype->offHookLastestIncomingCall();
    else if (skype->isAnyCallHolding()) skype->unholdLatestCall();
    else if (skype->isFrontMost()) skype->sendVKey(KROSkypeController::kVKeyYes);
  } else if (*name == "KEY_REDNO") {
    if (!skype) return;
    if (skype->isFrontMost()) skype->sendVKey(KROSkypeController::kVKeyNo);
    else skype->onHookLastestCall();
  } else if (*name == "KEY_MUTEMIC") {
    if (skype) skype->toggleMute();
  } else if (*name == "KEY_RECORD") {
    if (!recorder) return;
    if (recorder->isRecorderRecording()) {
      recorder->pause();
    } else if (recorder->isRecorderRecordingPausing()) {
      recorder->resume();
    } else {
      recorder->stop();
      recorder->record();
    }
  } else if (*name == "KEY_STOP") {
    if (recorder && (recorder->isRecorderRecording() || recorder->isRecorderRecordingPausing() ||
                     recorder->isRecorderPlaying()))
      recorder->stop();
  }
}

void KROPhoneLuma::handleSkypeIncomingMessage(const foundation::Notification& notification) {
  if (!isCallStateNotice(notification)) return;
  KROSkypeController* skype = skypeController();
  if (!skype) return;
  const bool inProgress = skype->isAnyCallInProgress();
  const bool holding = skype->isAnyCallHolding();
  const bool incoming = skype->isAnyIncomingCallRinging();
  const bool outgoing = skype->isAnyOutgoingCallRinging();
  const bool muted = skype->isSkypeMute();
  if (incoming) setLED(0, 2, 3);
  else if (outgoing) setLED(0, 2, 1);
  else if (inProgress && muted) setLED(0, 1, 1);
  else if (inProgress || holding) setLED(0, 2, 0);
  else setLED(0, kLEDDark, 0);
}

void KROPhoneLuma::handleRecorderIncomingMessage(const foundation::Notification&) {
  KRORecorderController* recorder = recorderController();
  if (recorder && recorder->isRecorderRecording()) setLED(1, 1, 0);
  else if (recorder && recorder->isRecorderRecordingPausing()) setLED(1, 1, 1);
  else setLED(1, kLEDDark, 0);
}

}  // namespace kro
