#include "controlcenter/core/VD40800KeyMatrix.h"

#include "controlcenter/core/KROPhone.h"

namespace kro {

namespace {

constexpr int32_t kNoKey = 0;

// Logical keys by raw code: row (high digit) 1..5, column (low digit) 1..5.
constexpr int32_t kKeyMatrix[5][5] = {
    {KROPhone::kKeyMute, KROPhone::kKeyVolumeDown, KROPhone::kKeyDigit2, KROPhone::kKeyDigit3, KROPhone::kKeySharp},
    {KROPhone::kKeyUp, KROPhone::kKeyDown, KROPhone::kKeyDigit1, KROPhone::kKeyDigit7, KROPhone::kKeyDigit0},
    {KROPhone::kKeyF3, KROPhone::kKeyNo, KROPhone::kKeyList, KROPhone::kKeyDigit6, KROPhone::kKeyStar},
    {KROPhone::kKeyF2, KROPhone::kKeyVolumeUp, KROPhone::kKeyOut, KROPhone::kKeyDigit5, KROPhone::kKeyDigit9},
    {KROPhone::kKeyF1, KROPhone::kKeyYes, KROPhone::kKeySkype, KROPhone::kKeyDigit4, KROPhone::kKeyDigit8},
};

constexpr int32_t kFirstCode = 0x11, kLastCode = 0x55;
constexpr int32_t kRawUp = 0x21, kRawDown = 0x22, kRawDigit0 = 0x25, kRawNo = 0x32;

}  // namespace

VD40800KeyMatrix::VD40800KeyMatrix(LogicalKeyHandler family) : m_family(std::move(family)) {}

VD40800KeyMatrix::~VD40800KeyMatrix() { cancel(); }

void VD40800KeyMatrix::cancel() {
  if (m_keyPressTimer) m_keyPressTimer->invalidate();
  m_keyPressTimer.reset();
}

void VD40800KeyMatrix::hidKeyNotification(uint8_t key) {
  handleKeyInput(key, KROPhone::kKeyPressed);
  ++m_Rolling;
  scheduleKeyPressChecker(kLongPressDelay);
}

void VD40800KeyMatrix::scheduleKeyPressChecker(double seconds) {
  // Only the newest check can match the counter, so an older one is simply dropped.
  if (m_keyPressTimer) m_keyPressTimer->invalidate();
  const uint8_t rolling = m_Rolling;
  m_keyPressTimer = foundation::Timer::scheduled(foundation::seconds(seconds), false,
                                                 [this, rolling](foundation::Timer&) { keyPressChecker(rolling); });
}

void VD40800KeyMatrix::keyPressChecker(uint8_t rolling) {
  if (rolling == m_Rolling) handleKeyInput(m_LastKeyInput, KROPhone::kKeyHeld);
}

int32_t VD40800KeyMatrix::logicalKey(int32_t code) {
  const int32_t row = code >> 4, column = code & 0x0F;
  if (code < kFirstCode || code > kLastCode || column < 1 || column > 5) return kNoKey;
  return kKeyMatrix[row - 1][column - 1];
}

void VD40800KeyMatrix::handleKeyInput(int32_t code, int32_t keyAttr) {
  m_LastKeyInput = code;
  const int32_t key = logicalKey(code);
  if (key == kNoKey) return;
  if (keyAttr == KROPhone::kKeyPressed) {
    m_family(key, KROPhone::kKeyPressed);
    return;
  }
  if (keyAttr != KROPhone::kKeyHeld) return;
  switch (code) {
    case kRawUp:
    case kRawDown:
      m_family(key, KROPhone::kKeyHeld);
      scheduleKeyPressChecker(kRepeatInterval);
      break;
    case kRawDigit0:
      m_family(KROPhone::kKeyNo, KROPhone::kKeyHeld);
      m_family(KROPhone::kKeyOut, KROPhone::kKeyHeld);
      break;
    case kRawNo: m_family(KROPhone::kKeyHide, KROPhone::kKeyHeld); break;
    default: break;
  }
}

}  // namespace kro
