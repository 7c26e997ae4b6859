// The ring tone format the chip plays: what is written reads back, and bytes that are not a
// ring tone are refused as a whole.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vd40800/RingTone.h"

using vd40800::RingNote;

TEST(RingTone, WrittenMelodiesReadBack) {
  const std::vector<RingNote> melody = {{440, 200}, {0, 50}, {8000, 1}, {50, 5000}};
  const std::vector<uint8_t> bytes = vd40800::encodeRingTone(melody);
  ASSERT_EQ(bytes.size(), 6 + 4 * melody.size());
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)),
            (std::vector<uint8_t>{'S', 'R', 'T', '1', 4, 0, 0xB8, 0x01, 0xC8, 0x00}));
  EXPECT_EQ(vd40800::decodeRingTone(bytes), melody);
}

TEST(RingTone, WhatIsNoRingToneIsRefused) {
  const std::vector<uint8_t> good = vd40800::encodeRingTone(std::vector<RingNote>{{440, 200}, {0, 50}});
  auto changed = [&](size_t at, uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"header only", {'S', 'R', 'T', '1'}},
      {"other magic", changed(3, '2')},
      {"no notes", {'S', 'R', 'T', '1', 0, 0}},
      {"count beyond the bytes", changed(4, 3)},
      {"a byte too many", [&] { auto b = good; b.push_back(0); return b; }()},
      {"a byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"frequency too low", {'S', 'R', 'T', '1', 1, 0, 10, 0, 100, 0}},
      {"zero length", {'S', 'R', 'T', '1', 1, 0, 0xB8, 0x01, 0, 0}},
      {"text", {'k', 'i', 't', 'e', '-', '2', ' ', 't', 'o', 'n', 'e'}},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(vd40800::decodeRingTone(bytes)) << name;
  EXPECT_TRUE(vd40800::encodeRingTone(std::vector<RingNote>{}).empty());
  EXPECT_TRUE(vd40800::encodeRingTone(std::vector<RingNote>{{20, 100}}).empty());
  EXPECT_TRUE(vd40800::encodeRingTone(std::vector<RingNote>{{440, 6000}}).empty());
}
