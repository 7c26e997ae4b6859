// The report protocol between the framework and the VD40800 chip. The framework and the chip's
// firmware models (simulators/handsets/vd40800) both build on these definitions.
//
// A handset on the chip shows two IOHIDDevice entries under one USB device, both with the same
// "VendorID", "ProductID" and "LocationID". Their "PrimaryUsagePage" is the vendor page 0xFF00;
// their "PrimaryUsage" tells them apart:
//
//   kKeyUsage (1)      the key interface: 4-byte input reports
//                        [0] kKeyReport
//                        [1] raw key code: row * 16 + column of the 5 x 5 matrix (0x11..0x55)
//                            while a key goes down; kKeyReleased (0x00) when it comes up
//                        [2..3] 0
//   kCommandUsage (2)  the command interface: 64-byte output reports, report id 0
//                        [0] opcode, [1..] operands, the rest zero
//
// Opcodes (multi-byte numbers are little-endian):
//
//   kKeysStart      scan the matrix and report keys
//   kKeysStop       stop reporting keys
//   kKeyboardInit   [1] mask A (rows), [2] mask B (columns)
//   kGPIO           [1] output number, [2] 0 or 1
//   kRingBegin      [1..4] length of the ring tone that follows
//   kRingData       [1..4] offset, [5] n (at most kRingChunk), [6..6+n) bytes
//   kRingPlay       play the tone received, over and over, until kRingStop
//   kRingStop       silence
//   kRegisterWrite  [1] n (at most kRegisterChunk, whole 3-byte entries), [2..2+n) the entries
//   kDisplayBegin   [1] from x, [2] from y, [3] to x, [4] colour mode, [5..6] length of the page
//   kDisplayData    [1] sequence number from 0, [2] n (at most kDisplayChunk), [3..3+n) bytes
//
// The chip shows a page once it has received every byte announced by kDisplayBegin; a ring tone
// likewise needs all its bytes before kRingPlay sounds it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vd40800 {

constexpr uint32_t kUsagePage = 0xFF00;
constexpr uint32_t kKeyUsage = 1;
constexpr uint32_t kCommandUsage = 2;

constexpr size_t kKeyReportSize = 4;
constexpr uint8_t kKeyReport = 0x4B;
constexpr uint8_t kKeyReleased = 0x00;
constexpr uint8_t kFirstKeyCode = 0x11;
constexpr uint8_t kLastKeyCode = 0x55;

constexpr size_t kCommandReportSize = 64;

enum Opcode : uint8_t {
  kKeysStart = 0x01,
  kKeysStop = 0x02,
  kKeyboardInit = 0x03,
  kGPIO = 0x10,
  kRingBegin = 0x20,
  kRingData = 0x21,
  kRingPlay = 0x22,
  kRingStop = 0x23,
  kRegisterWrite = 0x30,
  kDisplayBegin = 0x40,
  kDisplayData = 0x41,
};

constexpr size_t kRingChunk = kCommandReportSize - 6;
constexpr size_t kRegisterChunk = 60;
constexpr size_t kDisplayChunk = kCommandReportSize - 3;

}  // namespace vd40800
