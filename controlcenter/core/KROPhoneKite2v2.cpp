#include "controlcenter/core/KROPhoneKite2v2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDevice.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"

namespace kro {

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

KROPhoneKite2v2::KROPhoneKite2v2()
    : m_keys([this](int32_t key, int32_t keyAttr) { KROPhoneCatKite2::handleKeyInput(key, keyAttr); }),
      m_device(std::make_shared<Device>(this)) {}

KROPhoneKite2v2::~KROPhoneKite2v2() {
  for (const auto& timer : {m_screenManagerTimer, m_ringPreviewTimer})
    if (timer) timer->invalidate();
  m_keys.cancel();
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

void KROPhoneKite2v2::setLED(bool on) { m_Link.setLED(on); }

bool KROPhoneKite2v2::ringOn() { return m_Link.ringOn(m_RingStyle, m_IsRingOn); }

bool KROPhoneKite2v2::ringOff() { return m_Link.ringOff(m_IsRingOn); }

void KROPhoneKite2v2::ringPreview() {
  ringOn();
  if (m_ringPreviewTimer) m_ringPreviewTimer->invalidate();
  m_ringPreviewTimer = foundation::Timer::scheduled(foundation::seconds(kRingPreviewSeconds), false,
                                                    [this](foundation::Timer&) { ringOff(); });
}

void KROPhoneKite2v2::setRingStyle(int32_t style) {
  m_RingStyle = style;
  if (storeRingStyle(style)) foundation::NotificationCenter::defaultCenter().post("Kite2RingStyleChanged");
}

int32_t KROPhoneKite2v2::getRingStyle() const { return storedRingStyle().value_or(-1); }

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
  // Read from the packed rows, eight pixels a byte (a set bit is white, the leftmost pixel in the
  // high bit): a screen is drawn on every key, and most of it is white.
  for (int row = 0; row < height; ++row) {
    uint8_t* page = buffer + kDisplayColumns * (row / 8) + kImageLeft;
    const uint8_t bit = uint8_t(1u << (row % 8));
    const uint8_t* pixels = image.rowBytes(row);
    for (int column = 0; column < width; column += 8) {
      const uint8_t dark = uint8_t(~pixels[column / 8]);
      if (dark == 0) continue;
      for (int i = 0; i < 8 && column + i < width; ++i)
        if (dark & (0x80u >> i)) page[column + i] |= bit;
    }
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
