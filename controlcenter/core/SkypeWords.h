// Words of Skype texts as the control center reads them: split at single spaces or at a
// separator, and prefix tests. Numbers are read with screens::leadingInteger.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kro::skypetext {

// Splits at every single space; two spaces in a row give an empty word, as the texts expect.
std::vector<std::string> words(std::string_view text);
// Splits at every occurrence of `separator`.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// "Begins with": the text holds the prefix and its first occurrence is at the start.
inline bool beginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace kro::skypetext
