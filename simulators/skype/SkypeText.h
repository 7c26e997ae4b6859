// Small text helpers shared by the simulator's areas: words, numbers, keyword sets, and what a
// scenario line turns into.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skypesim {

using Action = std::function<void()>;

// What an area makes of a scenario line it knows: the action, or why the line is wrong.
struct ParsedAction {
  Action action;
  std::string error;
};

namespace text {

template <size_t N>
bool oneOf(const std::string& value, const char* const (&words)[N]) {
  return std::find(std::begin(words), std::end(words), value) != std::end(words);
}

// "WORD rest of the line" -> {"WORD", "rest of the line"}; the rest is empty without a space.
std::pair<std::string, std::string> firstWord(const std::string& text);
// A decimal integer filling the whole text; nothing for anything else (signs, spaces, overflow).
std::optional<int> parseInt(const std::string& text);
std::optional<long long> parseInt64(const std::string& text);
// A non-negative number of seconds ("2", "0.5").
std::optional<double> parseSeconds(const std::string& text);
std::string trimmed(const std::string& text);
bool hasControlCharacter(const std::string& text);
// "a, b,c , " -> {"a", "b", "c"}: split at commas, spaces around each item dropped, empty items left out.
std::vector<std::string> commaList(const std::string& text);
// {"a", "b"} -> "a, b"
std::string joined(const std::vector<std::string>& items);
// A handle or number: one word, not empty.
bool isHandle(const std::string& text);
// A count of seconds or such: a decimal number, not negative.
bool isCount(const std::string& text);

// The properties that calls and voicemails share (PARTNER_HANDLE, PARTNER_DISPNAME, TIMESTAMP,
// DURATION): whether the value fits; nothing for another property.
std::optional<bool> validPartnerProperty(const std::string& property, const std::string& value);

// A state line "<id> <PROPERTY> <value>" (the text after its keyword): checked with `valid`,
// applied with `set`; `usage` is the error when it is wrong.
ParsedAction idPropertyLine(const std::string& rest,
                            const std::function<bool(const std::string& property, const std::string& value)>& valid,
                            const std::string& usage,
                            std::function<void(int id, const std::string& property, const std::string& value)> set);

}  // namespace text
}  // namespace skypesim
