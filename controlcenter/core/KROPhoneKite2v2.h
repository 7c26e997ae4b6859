// The screen handset (USB product 0x0408, on the VD40800 chip), reached only through the device
// framework's command object. It turns the raw codes of its 5 x 5 key matrix into the family's
// logical keys (with long presses and the repeat of a held Up or Down), creates its screen
// manager one second after every start and wake, and is that manager's device: it converts each
// 96 x 64 picture into the display's page format and sends it, switches the backlight (chip
// output 14), and plays the ring tone and the key tone.
//
// The manager holds a small device object that refers back to this handset; the handset cuts
// that link, takes the manager out of both screen registries and shuts it down when it is
// detached, destroyed or gives the manager up after a wake, so no stale manager reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/VD40800HIDManager.h"
#include "controlcenter/core/VD40800KeyMatrix.h"
#include "platform/foundation/RunLoop.h"

namespace graphics {
class Image;
}

namespace kro {

class KROPhoneKite2v2 : public KROPhoneCatKite2 {
 public:
  // The display memory: 9 pages of 102 columns, each byte 8 rows (bit 0 the page's top row).
  static constexpr int kDisplayColumns = 102;
  static constexpr int kDisplayPages = 9;
  static constexpr uint32_t kDisplayBytes = kDisplayColumns * kDisplayPages;  // 918
  static constexpr int kImageLeft = 6;  // display column of the picture's first column
  static constexpr int kImageWidth = 96;
  static constexpr int kImageHeight = 64;
  static constexpr uint8_t kBacklightGPIO = 14;
  // Display controller set-up: entries of (address low, address high, value).
  static const std::array<uint8_t, 60> kDisplayRegistersA;
  static const std::array<uint8_t, 9> kDisplayRegistersB;
  static constexpr double kScreenManagerDelay = 1.0;  // seconds after a start or wake
  static constexpr double kRingPreviewSeconds = 1.0;

  KROPhoneKite2v2();
  ~KROPhoneKite2v2() override;

  // The first HID reference: identity, audio devices, settings; no command object yet.
  void initWithDevice(uint32_t deviceRef) override;
  // The second reference: the command object starts, the keys and the display controller are
  // set up, and the screen manager follows one second later. False without a command object.
  bool startWith2ndRef(int32_t deviceRef) override;
  void setupScreenManager();
  void sleep() override;
  void wakeup() override;
  // Ring off, the command object stopped and released.
  void stop();
  void prepareToDetach() override;

  // One key event of the command object: a raw matrix code, or a release code.
  void hidKeyNotification(uint8_t key, uint64_t /*timestamp*/) { m_keys.hidKeyNotification(key); }
  // A raw code with attribute kKeyPressed or kKeyHeld (VD40800KeyMatrix).
  void handleKeyInput(int32_t code, int32_t keyAttr) override { m_keys.handleKeyInput(code, keyAttr); }

  void setLED(bool on);
  bool ringOn() override;
  bool ringOff() override;
  void ringPreview() override;
  void setRingStyle(int32_t style) override;

  // The picture in the display's page format; `buffer` holds kDisplayBytes bytes.
  static void imageToScreen(const graphics::Image& image, uint8_t* buffer);

  // The screen manager's device operations.
  void setScreen(const graphics::Image& image);
  void lighton();
  void lightoff();
  void playKeyTone();
  float getVolume() { return getAudioOutVolume(); }
  void setVolume(float volume) { setAudioOutVolume(volume, true); }
  float getKeyToneVolume() const;
  void setKeyToneVolume(float volume) override;
  int32_t getRingStyle() const;

  bool hasCommandObject() const { return m_Link.m_VD40800Command != nullptr; }

 private:
  class Device;
  void writeDisplayRegisters();
  void scheduleScreenManager();
  // Out of both registries, shut down and let go.
  void retireScreenManager();
  vd40800::VD40800Command::KeyCallback keyCallback();

  VD40800Link m_Link;  // m_DeviceRefs and m_VD40800Command
  VD40800KeyMatrix m_keys;  // m_Rolling and the last raw key
  std::shared_ptr<Device> m_device;
  std::shared_ptr<foundation::Timer> m_screenManagerTimer;
  std::shared_ptr<foundation::Timer> m_ringPreviewTimer;
};

}  // namespace kro
