#include "controlcenter/core/KROPhoneKite2v2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDevice.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"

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

constexpr int32_t kRawUp = 0x21, kRawDown = 0x22, kRawDigit0 = 0x25, kRawNo = 0x32;

}  // namespace

const std::array<uint8_t, 60> KROPhoneKite2v2::kDisplayRegistersA = {
    0x62, 0x0C, 0x14, 0x62, 0x0C, 0x94, 0x6E, 0x0C, 0x04, 0x6F, 0x0C, 0x04, 0x60, 0x0C, 0x04,
    0x60, 0x0C, 0x05, 0x63, 0x0C, 0x30, 0x63, 0x0C, 0x01, 0x63, 0x0C, 0x31, 0x63, 0x0C, 0x04,
    0x63, 0x0C, 0x12, 0x63, 0x0C, 0x0C, 0x63, 0x0C, 0xB0, 0x63, 0x0C, 0x30, 0x63, 0x0C, 0x05,
    0x63, 0x0C, 0x0C, 0x63, 0x0C, 0x12, 0x63, 0x0C, 0x18, 0x63, 0x0C, 0x40, 0x63, 0x0C, 0x31,
};
const std::array<uint8_t, 9> KROPhoneKite2v2::kDisplayRegistersB = {
    0x63, 0x0C, 0x30, 0x60, 0x0C, 0x01, 0x60, 0x0C, 0x09,
};

// The screen manager's view of the handset. The manager may outlive the handset in a registry
// for a moment; once the handset cuts the link, every operation does nothing.
class KROPhoneKite2v2::Device : public screens::ScreenDevice {
 public:
  explicit Device(KROPhoneKite2v2* phone) : m_phone(phone) {}
  void cut() { m_phone = nullptr; }

  void setScreen(const graphics::Image& image) override { if (m_phone) m_phone->setScreen(image); }
  void lighton() override { if (m_phone) m_phone->lighton(); }
  void lightoff() override { if (m_phone) m_phone->lightoff(); }
  void setRingStyle(int32_t style) override { if (m_phone) m_phone->setRingStyle(style); }
  int32_t getRingStyle() override { return m_phone ? m_phone->getRingStyle() : -1; }
  void ringPreview() override { if (m_phone) m_phone->ringPreview(); }
  void ringon() override { if (m_phone) m_phone->ringOn(); }
  void ringoff() override { if (m_phone) m_phone->ringOff(); }
  float getKeyToneVolume() override { return m_phone ? m_phone->getKeyToneVolume() : 0.0f; }
  void setKeyToneVolume(float volume) override { if (m_phone) m_phone->setKeyToneVolume(volume); }
  void playKeyTone() override { if (m_phone) m_phone->playKeyTone(); }
  float getVolume() override { return m_phone ? m_phone->getVolume() : 0.0f; }
  void setVolume(float volume) override { if (m_phone) m_phone->setVolume(volume); }

 private:
  KROPhoneKite2v2* m_phone;
};

KROPhoneKite2v2::KROPhoneKite2v2() : m_device(std::make_shared<Device>(this)) {}

KROPhoneKite2v2::~KROPhoneKite2v2() {
  for (const auto& timer : {m_screenManagerTimer, m_keyPressTimer, m_ringPreviewTimer})
    if (timer) timer->invalidate();
  stop();
  // The family base turns backlight and ring off through the manager; by then this part of the
  // object is gone, so the manager must no longer reach it.
  retireScreenManager();
  m_device->cut();
}

void KROPhoneKite2v2::initWithDevice(uint32_t deviceRef) {
  m_Link.m_DeviceRefs.push_back(int32_t(deviceRef));
  VD40800Link::readIdentity(int32_t(deviceRef), m_ProductName, m_LocationID);
  claimAudioDevices();
  prepareToWork();
}

vd40800::VD40800Command::KeyCallback KROPhoneKite2v2::keyCallback() {
  return [this](uint8_t key, uint64_t timestamp) { hidKeyNotification(key, timestamp); };
}

bool KROPhoneKite2v2::startWith2ndRef(int32_t deviceRef) {
  const bool started = m_Link.startWith2ndRef(deviceRef, keyCallback());
  if (!m_Link.m_VD40800Command) return false;
  writeDisplayRegisters();
  scheduleScreenManager();
  m_ConnectedToDevice = true;
  return started;
}

void KROPhoneKite2v2::wakeup() {
  if (!m_Link.wakeup(keyCallback())) return;
  writeDisplayRegisters();
  scheduleScreenManager();
  m_ConnectedToDevice = true;
}

void KROPhoneKite2v2::sleep() { m_Link.sleep(); }

void KROPhoneKite2v2::stop() {
  m_Link.stop();
  m_IsRingOn = false;
}

void KROPhoneKite2v2::prepareToDetach() {
  KROPhoneCatKite2::prepareToDetach();
  if (m_screenManagerTimer) m_screenManagerTimer->invalidate();
  retireScreenManager();
  stop();
}

void KROPhoneKite2v2::writeDisplayRegisters() {
  auto& command = *m_Link.m_VD40800Command;
  command.writeRegister(kDisplayRegistersA.data(), uint32_t(kDisplayRegistersA.size()));
  command.writeRegister(kDisplayRegistersB.data(), uint32_t(kDisplayRegistersB.size()));
}

void KROPhoneKite2v2::scheduleScreenManager() {
  if (m_screenManagerTimer) m_screenManagerTimer->invalidate();
  m_screenManagerTimer = foundation::Timer::scheduled(foundation::seconds(kScreenManagerDelay), false,
                                                      [this](foundation::Timer&) { setupScreenManager(); });
}

void KROPhoneKite2v2::retireScreenManager() {
  if (!m_screenManager) return;
  screens::SkypeController::getInstance()->removeScreenManager(m_screenManager.get());
  screens::RecorderController::getInstance()->removeScreenManager(m_screenManager.get());
  m_screenManager->shutdown();
  m_screenManager.reset();
}

void KROPhoneKite2v2::setupScreenManager() {
  retireScreenManager();
  m_screenManager = screens::ScreenManager::initWithDefaults();
  m_screenManager->setDevice(m_device);
  screens::SkypeController::getInstance()->setScreenManager(m_screenManager);
  screens::RecorderController::getInstance()->setScreenManager(m_screenManager);
}

void KROPhoneKite2v2::hidKeyNotification(uint8_t key, uint64_t) {
  handleKeyInput(key, kKeyPressed);
  ++m_Rolling;
  scheduleKeyPressChecker(kLongPressDelay);
}

void KROPhoneKite2v2::scheduleKeyPressChecker(double seconds) {
  // Only the newest check can match the counter, so an older one is simply dropped.
  if (m_keyPressTimer) m_keyPressTimer->invalidate();
  const uint8_t rolling = m_Rolling;
  m_keyPressTimer = foundation::Timer::scheduled(foundation::seconds(seconds), false,
                                                 [this, rolling](foundation::Timer&) { keyPressChecker(rolling); });
}

void KROPhoneKite2v2::keyPressChecker(uint8_t rolling) {
  if (rolling == m_Rolling) handleKeyInput(m_LastKeyInput, kKeyHeld);
}

int32_t KROPhoneKite2v2::logicalKey(int32_t code) {
  const int32_t row = code >> 4, column = code & 0x0F;
  if (row < 1 || row > 5 || column < 1 || column > 5) return kNoKey;
  return kKeyMatrix[row - 1][column - 1];
}

void KROPhoneKite2v2::handleKeyInput(int32_t code, int32_t keyAttr) {
  m_LastKeyInput = code;
  if (code < 0x11 || code > 0x55) return;
  if (keyAttr == kKeyPressed) {
    if (const int32_t key = logicalKey(code); key != kNoKey) KROPhoneCatKite2::handleKeyInput(key, kKeyPressed);
    return;
  }
  if (keyAttr != kKeyHeld) return;
  switch (code) {
    case kRawUp:
    case kRawDown:
      KROPhoneCatKite2::handleKeyInput(code == kRawUp ? kKeyUp : kKeyDown, kKeyHeld);
      scheduleKeyPressChecker(kRepeatInterval);
      break;
    case kRawDigit0:
      KROPhoneCatKite2::handleKeyInput(kKeyNo, kKeyHeld);
      KROPhoneCatKite2::handleKeyInput(kKeyOut, kKeyHeld);
      break;
    case kRawNo: KROPhoneCatKite2::handleKeyInput(kKeyHide, kKeyHeld); break;
    default: break;
  }
}

void KROPhoneKite2v2::setLED(bool on) {
  if (m_Link.m_VD40800Command) m_Link.m_VD40800Command->setGPIO(kLEDGPIO, on);
}

bool KROPhoneKite2v2::ringOn() {
  const auto path = foundation::Bundle::main().pathForResource("sample" + std::to_string(m_RingStyle), "srt");
  if (!path || !m_Link.m_VD40800Command) return false;
  const bool played = m_Link.m_VD40800Command->playRingTone(path->string());
  m_IsRingOn = played;
  return played;
}

bool KROPhoneKite2v2::ringOff() {
  m_IsRingOn = false;
  return m_Link.m_VD40800Command && m_Link.m_VD40800Command->stopRingTone();
}

void KROPhoneKite2v2::ringPreview() {
  ringOn();
  if (m_ringPreviewTimer) m_ringPreviewTimer->invalidate();
  m_ringPreviewTimer = foundation::Timer::scheduled(foundation::seconds(kRingPreviewSeconds), false,
                                                    [this](foundation::Timer&) { ringOff(); });
}

void KROPhoneKite2v2::setRingStyle(int32_t style) {
  m_RingStyle = style;
  auto entry = getConfiguration();
  if (!entry) return;
  foundation::Dictionary customized = foundation::Value(*entry)["CustomizedInfo"].dictionaryValue();
  customized["RingStyle"] = style;
  (*entry)["CustomizedInfo"] = std::move(customized);
  setConfiguration(*entry);
  foundation::NotificationCenter::defaultCenter().post("Kite2RingStyleChanged");
}

int32_t KROPhoneKite2v2::getRingStyle() const {
  const auto entry = getConfiguration();
  if (!entry) return -1;
  const foundation::Value& style = foundation::Value(*entry)["CustomizedInfo"]["RingStyle"];
  return style.isNumber() ? int32_t(style.integerValue()) : -1;
}

float KROPhoneKite2v2::getKeyToneVolume() const {
  const auto entry = getConfiguration();
  if (!entry) return 0.0f;
  return volumeSetting(foundation::Value(*entry)["KeyToneVolume"]);
}

void KROPhoneKite2v2::setKeyToneVolume(float volume) {
  storeConfigurationValue("KeyToneVolume", volume);
  KROPhoneCatKite2::setKeyToneVolume(volume);
}

void KROPhoneKite2v2::playKeyTone() {
  if (m_KeyToneVolume > 0.0f) playDTMF('#');
}

void KROPhoneKite2v2::imageToScreen(const graphics::Image& image, uint8_t* buffer) {
  std::memset(buffer, 0, kDisplayBytes);
  // Only the 96 x 64 panel area is lit: the first six columns and the last page never are.
  const int width = std::min(image.width(), kImageWidth), height = std::min(image.height(), kImageHeight);
  for (int row = 0; row < height; ++row) {
    uint8_t* page = buffer + kDisplayColumns * (row / 8) + kImageLeft;
    const uint8_t bit = uint8_t(1u << (row % 8));
    for (int column = 0; column < width; ++column)
      if (image.isDark(column, row)) page[column] |= bit;
  }
}

void KROPhoneKite2v2::setScreen(const graphics::Image& image) {
  if (!m_Link.m_VD40800Command) return;
  uint8_t buffer[kDisplayBytes];
  imageToScreen(image, buffer);
  m_Link.m_VD40800Command->lcmDisplay(buffer, kDisplayBytes, 0, 0, kDisplayColumns, 0);
}

void KROPhoneKite2v2::lighton() {
  if (m_Link.m_VD40800Command) m_Link.m_VD40800Command->setGPIO(kBacklightGPIO, true);
}

void KROPhoneKite2v2::lightoff() {
  if (m_Link.m_VD40800Command) m_Link.m_VD40800Command->setGPIO(kBacklightGPIO, false);
}

}  // namespace kro
