// Numbers, names and time stamps as the records read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "controlcenter/screens/SkypeText.h"

using namespace screens;

TEST(SkypeText, LeadingIntegerNeverThrowsAndSaturates) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const std::pair<std::string, int64_t> cases[] = {
      {"42", 42},
      {"  42 seconds", 42},
      {"-17", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"4.9", 4},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"123456789012345678901234567890", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(leadingInteger(text), value) << '"' << text << '"';

  EXPECT_EQ(saturatedInt32(kMax), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturatedInt32(kMin), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturatedInt32(-5), -5);
}

TEST(SkypeText, CaseInsensitiveCompare) {
  struct Case {
    std::string a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"a", "B", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"\xC3\x89", "\xC3\xA9", 0},        // É, é
      {"\xD0\x96", "\xD0\xB6", 0},        // Ж, ж
      {"z", "\xC3\xA9", -1},              // by code point after folding
      {"\xE6\x9D\x8E", "\xE7\x8E\x8B", -1},  // 李 (U+674E) before 王 (U+738B)
      {"\xFF", "z", 1},                   // broken UTF-8 after every character
      {"a\xC3", "a\xC3\xA9", 1},          // a truncated sequence is a byte, not a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caseInsensitiveCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(caseInsensitiveCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(SkypeText, TimestampToLocalTimeOrUnknown) {
  setenv("TZ", "UTC", 1);
  tzset();
  const auto zero = localTimeOfTimestamp(std::string("0"));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->tm_year, 70);
  EXPECT_EQ(zero->tm_mon, 0);
  EXPECT_EQ(zero->tm_mday, 1);
  EXPECT_EQ(zero->tm_hour, 0);

  const auto march = localTimeOfTimestamp(std::string("1709820300"));  // 2024-03-07 14:05 UTC
  ASSERT_TRUE(march);
  EXPECT_EQ(march->tm_mon, 2);
  EXPECT_EQ(march->tm_mday, 7);
  EXPECT_EQ(march->tm_hour, 14);
  EXPECT_EQ(march->tm_min, 5);

  for (const Text& unknown : {Text(), Text(""), Text("soon"), Text("99999999999999999999"),
                              Text("-99999999999999999999")})
    EXPECT_FALSE(localTimeOfTimestamp(unknown)) << unknown.value_or("(none)");
}
