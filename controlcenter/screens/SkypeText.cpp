#include "controlcenter/screens/SkypeText.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <locale>

namespace screens {

bool hasText(const Text& text) { return text.has_value() && !text->empty(); }

Text nonEmpty(const Text& text) { return hasText(text) ? text : std::nullopt; }

namespace {

// Reads the leading number; digits tells whether there was at least one digit.
int64_t parseLeadingInteger(std::string_view text, bool& digits) {
  digits = false;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate towards the sign's limit so that INT64_MIN itself is representable.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    const int digit = text[i] - '0';
    if (negative) {
      if (value < (kMin + digit) / 10) return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace

int64_t leadingInteger(std::string_view text) {
  bool digits;
  return parseLeadingInteger(text, digits);
}

int32_t saturatedInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t codeOfKeywordIn(std::string_view text, std::span<const Keyword> table, int32_t fallback) {
  for (const Keyword& k : table)
    if (text.find(k.keyword) != std::string_view::npos) return k.code;
  return fallback;
}

int32_t codeOfKeywordEqualTo(std::string_view text, std::span<const Keyword> table, int32_t fallback) {
  for (const Keyword& k : table)
    if (text == k.keyword) return k.code;
  return fallback;
}

namespace {

// Bytes outside valid UTF-8 decode to values above every code point, kept distinct per byte,
// so that the comparison stays a consistent order for any input.
constexpr char32_t kInvalidBase = 0x110000;

char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07;
  }
  if (length == 0 || i + length > s.size()) {
    ++i;
    return kInvalidBase + b0;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kInvalidBase + b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return kInvalidBase + b0;
  }
  i += length;
  return cp;
}

// Lower-case folding independent of the process's locale: ASCII directly, other characters
// through the C.UTF-8 tables when the system has them (else they stay as they are).
char32_t folded(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      try {
        return std::locale(name);
      } catch (const std::exception&) {
      }
    }
    return std::nullopt;
  }();
  static const std::ctype<wchar_t>* const facet =
      locale ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
  if (c >= kInvalidBase || !facet) return c;
  return static_cast<char32_t>(facet->tolower(static_cast<wchar_t>(c)));
}

}  // namespace

std::u32string caseFolded(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(folded(nextCodePoint(text, i)));
  return out;
}

int32_t caseInsensitiveCompare(std::string_view a, std::string_view b) {
  const int c = caseFolded(a).compare(caseFolded(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<std::tm> localTimeOfTimestamp(const Text& timestamp) {
  if (!timestamp) return std::nullopt;
  bool digits;
  const int64_t seconds = parseLeadingInteger(*timestamp, digits);
  if (!digits) return std::nullopt;
  if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return local;
}

}  // namespace screens
