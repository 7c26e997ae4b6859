// One handset on the VD40800 chip, reached through its two HID references (Protocol.h): key
// reports in, LEDs, backlight, ringer, display controller registers and display pages out.
//
// Every operation may be called from any thread; outputs from several threads go out whole, one
// report after another. Operations answer true when every report of theirs reached the chip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/iokit/HIDDeviceInterface.h"

namespace vd40800 {

class VD40800Command {
 public:
  // raw key code (row * 16 + column; a code outside 0x11..0x55 is a release), and the time of the
  // report in nanoseconds of the process clock.
  using KeyCallback = std::function<void(uint8_t key, uint64_t timestamp)>;

  // The two references of one handset, in either order. Null when they are not the key and the
  // command interface of a handset, or when either cannot be opened.
  static std::unique_ptr<VD40800Command> initWithDeviceRef(int32_t deviceRef, int32_t deviceRef1);
  ~VD40800Command();  // stops and closes

  // Key reports go to the callback on the calling thread's run loop until stop(). The same object
  // may be started again after a stop.
  bool start(KeyCallback callback);
  bool stop();

  bool initKeyBoard(uint8_t maskA, uint8_t maskB);
  bool setGPIO(uint8_t output, bool value);
  // Sends the whole file, then lets the handset play it until stopRingTone(). False when the file
  // cannot be read.
  bool playRingTone(const std::string& path);
  bool stopRingTone();
  bool writeRegister(const uint8_t* data, uint32_t length);
  bool lcmDisplay(const uint8_t* buffer, uint32_t length, uint8_t fromX, uint8_t fromY, uint8_t toX,
                  uint8_t lcmColorMode);

 private:
  VD40800Command(std::shared_ptr<iokit::HIDDeviceInterface> keys, std::shared_ptr<iokit::HIDDeviceInterface> commands);
  // One command report: opcode, operands, zero padding. Caller holds m_sendLock.
  bool send(uint8_t opcode, const std::vector<uint8_t>& operands);

  const std::shared_ptr<iokit::HIDDeviceInterface> m_keys;
  const std::shared_ptr<iokit::HIDDeviceInterface> m_commands;
  std::mutex m_sendLock;  // a multi-report transfer is never interleaved with another send
  std::vector<uint8_t> m_keyBuffer;
  bool m_started = false;
};

}  // namespace vd40800
