// Small helpers for the texts the Skype client reports and the screens' records hold:
// the absent text, numbers read from replies, keyword tables, the case-insensitive order
// of names and time stamps, and the local time of a time stamp.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace screens {

// A text field of a record; std::nullopt is the absent text ("none").
using Text = std::optional<std::string>;

// Whether the text is set and not empty.
bool hasText(const Text& text);
// The text, with the empty text turned into the absent one.
Text nonEmpty(const Text& text);

// The decimal number at the start of a value: optional leading white space and sign, then
// digits; 0 when there is none. Never throws; saturates at the 64-bit limits.
int64_t leadingInteger(std::string_view text);
// A 64-bit number clamped into the 32-bit fields of the records.
int32_t saturatedInt32(int64_t value);

// One row of a keyword-to-code table.
struct Keyword {
  std::string_view keyword;
  int32_t code;
};
// The code of the first keyword of the table, in table order, that occurs anywhere in the
// text (case-sensitive); fallback when none does.
int32_t codeOfKeywordIn(std::string_view text, std::span<const Keyword> table, int32_t fallback);
// The code of the keyword the whole text equals; fallback when there is none.
int32_t codeOfKeywordEqualTo(std::string_view text, std::span<const Keyword> table, int32_t fallback);

// A UTF-8 text as a sequence of lower-case folded characters (Unicode simple folding). Bytes
// that are not valid UTF-8 become values above every character, distinct per byte value.
std::u32string caseFolded(std::string_view text);
// Compares two UTF-8 texts character by character, ignoring letter case: -1 when a goes first,
// +1 when b does, 0 when they are equal but for case. The order of their caseFolded forms.
int32_t caseInsensitiveCompare(std::string_view a, std::string_view b);

// The local time of a time stamp (decimal seconds since 1970, UTC). Absent when the text is
// absent or holds no number, or when the number cannot be shown as a local date, so that a
// screen can show the time as unknown instead of a wrong date.
std::optional<std::tm> localTimeOfTimestamp(const Text& timestamp);

}  // namespace screens
