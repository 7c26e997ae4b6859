// The codes of the handset's keys as its key reports carry them, for the tests that press them.
#pragma once

#include <cstdint>

namespace kite2::test {

inline constexpr uint8_t kLeftSoft = 0x1A, kRightSoft = 0x1B, kSkypeKey = 0x1C, kUp = 0x1D, kDown = 0x1E,
                         kGreen = 0x1F, kRed = 0x20, kContacts = 0x21, kMute = 0x2F, kVolumeUp = 0x32,
                         kVolumeDown = 0x33, kRecord = 0x34, kStar = 0xBA, kHash = 0xBB, kClosePanel = 0xC2,
                         kFastUp = 0xF1, kFastDown = 0xF2, kF3 = 0xF3, kF1 = 0xFA;

// The digit keys 0 to 9.
constexpr uint8_t digit(int d) { return uint8_t(0xB0 + d); }

}  // namespace kite2::test
