/*
 * Checks how recorder settings become the bytes of a settings file and how they are read back. The
 * tests build a recSettings, pass it through encodeSettings and decode the bytes into a second
 * object that already holds defaults. That object matters: a refused value leaves what was there,
 * so the expected result depends on both the file and the starting object. The remaining tests
 * cover damaged input, the ten-byte form of doubles and the limiting of stored volumes when they
 * are used.
 */
#include "recorder/app/recSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

// A file that cannot be opened yields an empty vector, which shows up as a wrong field count in
// the test that decodes it.
std::vector<uint8_t> shippedFile() {
  std::ifstream in(KAVRO_RECORDER_RESOURCES "/TovaCAP.rc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder must exist for the reader to take it, so the round trip passes the test home and the
// rejection test passes a missing path. Language stays at the "en" default, which matches any
// reader also built with "en".
recSettings everyFieldAccepted(const std::string& folder) {
  recSettings s = recSettings::defaults("en", "/nowhere");
  s.fileType = "M4A";
  s.channels = 1;
  s.bitsPerSample = 32;
  s.sampleRate = 48000;
  s.bitrate = 320;
  s.useTimestampName = 0;
  s.customFileName = "Call with \xe5\xae\xa2\xe6\x88\xb6";
  s.repeatSeconds = 10;
  s.recordDeviceUID = "in-uid";
  s.playDeviceUID = "out-uid";
  s.skin = "Black";
  s.recordFolder = folder;
  s.savedMicVolume = 0.25;
  // One third has no finite binary form, so it fills a double's whole significand and exposes any
  // precision lost in the file.
  s.playVolume = 1.0 / 3.0;
  s.reservedFlag = 1;
  s.agcOn = 0;
  s.audioQuality = 2;
  return s;
}

TEST(recSettingsTest, DefaultsEncodeToTheDocumentedLayout) {
  const recSettings s = recSettings::defaults("en", "/home/u");
  EXPECT_EQ(s.recordFolder, "/home/u/Documents/KAVRO Audio/");
  EXPECT_EQ(s.language, "English");
  EXPECT_EQ(recSettings::defaults("zh-Hant", "/h").language, "Traditional Chinese");
  EXPECT_EQ(recSettings::defaults("zh-Hans", "/h").language, "English");
  // The folder is the only part counted separately: "/home/u/Documents/KAVRO Audio/" has 30 bytes,
  // giving 129 in all.
  EXPECT_EQ(encodeSettings(s).size(), 99u + s.recordFolder.size());

  // The file shipped in the bundle holds the defaults with an empty folder.
  recSettings fromShipped = recSettings::defaults("en", "/home/u");
  // The empty folder counts as a field read but does not replace the one derived from the home,
  // hence the equality below.
  EXPECT_EQ(decodeSettings(shippedFile(), fromShipped), kSettingsFieldCount);
  EXPECT_EQ(fromShipped, s);
}

TEST(recSettingsTest, AFileOfAcceptedValuesRoundTripsByteForByte) {
  const std::string folder = kavro::test::TestEnvironment::home().string();
  const std::vector<uint8_t> bytes = encodeSettings(everyFieldAccepted(folder));
  // A different home from the stored folder, so equality proves that the folder came from the
  // bytes.
  recSettings read = recSettings::defaults("en", "/elsewhere");
  EXPECT_EQ(decodeSettings(bytes, read), kSettingsFieldCount);
  EXPECT_EQ(read, everyFieldAccepted(folder));
  EXPECT_EQ(encodeSettings(read), bytes);
}

TEST(recSettingsTest, RejectedValuesLeaveTheDefaultAndTheLanguageFollowsTheSystem) {
  recSettings stored = everyFieldAccepted("/no/such/folder");
  stored.fileType = "OGG";
  stored.channels = 3;
  stored.sampleRate = 32000;
  stored.bitrate = 256;
  stored.repeatSeconds = 5;
  stored.skin = "Blue";
  stored.agcOn = 7;
  stored.language = "English";
  recSettings read = recSettings::defaults("zh-Hant", "/home/u");
  // The count says how far reading got, not how many values were accepted: refused fields are
  // included.
  EXPECT_EQ(decodeSettings(encodeSettings(stored), read), kSettingsFieldCount);
  EXPECT_EQ(read.fileType, "WAV");
  EXPECT_EQ(read.channels, 2u);
  EXPECT_EQ(read.sampleRate, 44100u);
  EXPECT_EQ(read.bitrate, 128u);
  EXPECT_EQ(read.repeatSeconds, 3u);
  EXPECT_EQ(read.skin, "White");
  EXPECT_EQ(read.agcOn, 1u);
  EXPECT_EQ(read.language, "Traditional Chinese");
  EXPECT_EQ(read.recordFolder, "/home/u/Documents/KAVRO Audio/");
  // Accepted fields among them still apply.
  EXPECT_EQ(read.bitsPerSample, 32u);
  EXPECT_EQ(read.customFileName, stored.customFileName);
  EXPECT_EQ(read.audioQuality, 2u);

  // A folder that exists only up to a NUL: files would be looked for in that folder's place.
  stored.recordFolder = kavro::test::TestEnvironment::home().string() + std::string("\0x", 2);
  read = recSettings::defaults("en", "/home/u");
  decodeSettings(encodeSettings(stored), read);
  EXPECT_EQ(read.recordFolder, "/home/u/Documents/KAVRO Audio/");
}

TEST(recSettingsTest, AStoredCustomNameIsReadCleaned) {
  struct Case {
    std::string stored;
    std::string read;
  };
  using namespace std::string_literals;
  // Separators and NULs are dropped first, and only then is the rest judged. "../../.ssh/x" keeps
  // its five dots and becomes ".....sshx", while ".\0." turns into ".." and is refused, leaving
  // "kept". Byte 3 passes through. The s suffix keeps the embedded NULs in the literal.
  for (const Case& c : {Case{"../../.ssh/x", ".....sshx"}, Case{"a\\b@c!d#e$f%g/", "abcdefg"},
                        Case{"..", "kept"}, Case{"./", "kept"}, Case{"call", "call"},
                        Case{"\0\3\0xx"s, "\3xx"}, Case{".\0."s, "kept"}}) {
    recSettings stored;
    stored.customFileName = c.stored;
    recSettings read;
    read.customFileName = "kept";
    decodeSettings(encodeSettings(stored), read);
    EXPECT_EQ(read.customFileName, c.read) << c.stored;
  }
}

TEST(recSettingsTest, TruncatedAndCorruptFilesLoadWhatTheyCan) {
  const std::vector<uint8_t> full = encodeSettings(everyFieldAccepted("/tmp"));
  const recSettings defaults = recSettings::defaults("en", "/home/u");
  // Every cut: exactly the fields before the cut are applied.
  int lastFields = 0;
  // The bound is inclusive, so the last round decodes the whole file and lastFields ends at the
  // full count.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    recSettings read = defaults;
    const int fields = decodeSettings(std::vector<uint8_t>(full.begin(), full.begin() + cut), read);
    EXPECT_GE(fields, lastFields);
    lastFields = fields;
    // Channels is the second field, so its stored 1 replaces the default once two fields are read;
    // the microphone volume and audio quality are likewise the 14th and 18th.
    EXPECT_EQ(read.channels, fields < 2 ? defaults.channels : 1u) << "cut " << cut;
    EXPECT_EQ(read.savedMicVolume, fields < 14 ? defaults.savedMicVolume : 0.25) << "cut " << cut;
    EXPECT_EQ(read.audioQuality, fields < 18 ? defaults.audioQuality : 2u) << "cut " << cut;
  }
  EXPECT_EQ(lastFields, kSettingsFieldCount);

  // A string length far beyond the file ends the reading there.
  std::vector<uint8_t> corrupt = full;
  // The file opens with a string's four-byte length; low byte first, these make 0x7FFFFFFF, or
  // 2147483647.
  corrupt[0] = 0xFF, corrupt[1] = 0xFF, corrupt[2] = 0xFF, corrupt[3] = 0x7F;
  recSettings read = defaults;
  EXPECT_EQ(decodeSettings(corrupt, read), 0);
  EXPECT_EQ(read, defaults);

  // Random bytes never crash the reader.
  std::vector<uint8_t> noise(400);
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    // The fixed seed and wrapping unsigned arithmetic repeat the same bytes on every run. Bits 16
    // to 23 are taken because the low bits of such a generator repeat after short periods.
    for (auto& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    // Lengths run from 0 to 399, so an empty file is possible; the vector is restored to 400
    // before the next round fills it.
    noise.resize(seed % 400);
    recSettings r = defaults;
    decodeSettings(noise, r);
    noise.resize(400);
  }
}

TEST(recSettingsTest, DoublesUseTheExtendedEncoding) {
  struct Case {
    double value;
    std::array<uint8_t, 10> bytes;
  };
  // Big-endian sign and 15-bit exponent biased by 16383, then a 64-bit significand with its
  // leading one stored. For 44100, 0x400E is 16398, an exponent of 15, and 0xAC44 is 44100 itself,
  // its top bit worth 2^15.
  const Case cases[] = {
      {0.9, {0x3F, 0xFE, 0xE6, 0x66, 0x66, 0x66, 0x66, 0x66, 0x68, 0x00}},
      {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-2.0, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 10> out{};
    encodeExtended(c.value, out.data());
    EXPECT_EQ(out, c.bytes) << c.value;
    EXPECT_EQ(decodeExtended(c.bytes.data()), c.value);
  }
  // 1e-310 is subnormal as a double but within the extended format's normal range, so decoding has
  // to return to the subnormal form exactly.
  for (double v : {1e-310, 1e300, -1.0 / 3.0, std::numeric_limits<double>::infinity()}) {
    uint8_t b[10];
    encodeExtended(v, b);
    EXPECT_EQ(decodeExtended(b), v);
  }
  uint8_t nan[10];
  encodeExtended(std::nan(""), nan);
  // NaN is unequal even to itself, so it cannot join the loop above.
  EXPECT_TRUE(std::isnan(decodeExtended(nan)));
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

TEST(recSettingsVolumeTest, StoredVolumesAreUsedAsLevelsFromZeroToOne) {
  // The file may hold any double; a volume reaches a device or a bar only as 0..1.
  struct Case {
    double stored, level;
    int percent;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // NaN fails every ordered comparison and could slip through a plain clamp, so it gets a level of
  // its own, 0.9. Infinities and out-of-range values go to the nearer end: 1.5 gives 1 and 100
  // percent, -0.2 gives 0.
  for (const Case& c : {Case{0.45, 0.45, 45}, Case{std::nan(""), 0.9, 90}, Case{inf, 1, 100}, Case{-inf, 0, 0},
                        Case{1e300, 1, 100}, Case{-1e300, 0, 0}, Case{1.5, 1, 100}, Case{-0.2, 0, 0}}) {
    EXPECT_EQ(recSettings::volumeLevel(c.stored), c.level) << c.stored;
    EXPECT_EQ(recSettings::volumePercent(c.stored), c.percent) << c.stored;
  }
}

}  // namespace
}  // namespace recorder
