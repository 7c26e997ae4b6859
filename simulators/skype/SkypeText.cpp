/*
 * Splits, checks and joins the pieces of command and scenario text. The functions keep no state:
 * input that does not fit comes back as nullopt, false or a usage text. The number parsers and the
 * word splitter are the base on which the checks and the id/property line parser are built.
 */
#include "simulators/skype/SkypeText.h"

#include <charconv>

namespace skypesim::text {

// Cuts at the first space only, so further spaces stay in the second part: "alice FULLNAME Al S"
// gives "alice" and "FULLNAME Al S".
std::pair<std::string, std::string> firstWord(const std::string& text) {
  const size_t space = text.find(' ');
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), text.substr(space + 1)};
}

namespace {
// The number must fill the text: "5x", " 5", "+5" and values outside T's range give nullopt, while
// "-5" passes.
template <typename T>
std::optional<T> parseWhole(const std::string& text) {
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<int> parseInt(const std::string& text) { return parseWhole<int>(text); }
std::optional<long long> parseInt64(const std::string& text) { return parseWhole<long long>(text); }

std::optional<double> parseSeconds(const std::string& text) {
  // Keeps out signs, exponents, "inf" and "nan", which from_chars would accept. "1.2.3" gets
  // through here but fails below, since parsing stops at the second dot.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool hasControlCharacter(const std::string& text) {
  // Taken as unsigned, since UTF-8 bytes in a signed char would be negative and count as control
  // characters.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> items;
  size_t begin = 0;
  // With `<=`, text ending in a comma takes one more, empty round; empty items are dropped, so
  // "a,, b," gives "a" and "b".
  while (begin <= text.size()) {
    size_t comma = text.find(',', begin);
    if (comma == std::string::npos) comma = text.size();
    std::string item = trimmed(text.substr(begin, comma - begin));
    if (!item.empty()) items.push_back(std::move(item));
    begin = comma + 1;
  }
  return items;
}

std::string joined(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) list += ", ";
    list += item;
  }
  return list;
}

// A space or comma inside a handle would split it in firstWord or commaList.
bool isHandle(const std::string& text) { return !text.empty() && text.find_first_of(" ,\t") == std::string::npos; }

bool isCount(const std::string& text) {
  auto number = parseInt64(text);
  return number && *number >= 0;
}

// nullopt means the property is not one of these; false means a known property with a bad value.
std::optional<bool> validPartnerProperty(const std::string& property, const std::string& value) {
  if (property == "PARTNER_HANDLE") return isHandle(value);
  if (property == "PARTNER_DISPNAME") return true;
  if (property == "TIMESTAMP" || property == "DURATION") return isCount(value);
  return std::nullopt;
}

ParsedAction idPropertyLine(const std::string& rest,
                            const std::function<bool(const std::string&, const std::string&)>& valid,
                            const std::string& usage,
                            std::function<void(int, const std::string&, const std::string&)> set) {
  auto [idText, propertyAndValue] = firstWord(rest);
  auto [property, value] = firstWord(propertyAndValue);
  auto id = parseInt(idText);
  if (!id || *id <= 0 || !valid(property, value)) return {{}, usage};
  // Everything is checked before this point, and `set` runs only when the action is called. The
  // captures own their strings, so the action can outlive the line: "7 STATUS MISSED" later calls
  // set(7, "STATUS", "MISSED").
  return {[set = std::move(set), id = *id, property = property, value = value] { set(id, property, value); }, {}};
}

}  // namespace skypesim::text
