#include "console/skype/SkypeConversions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

namespace kite2 {

namespace {

using Keyword = std::pair<std::string_view, int32_t>;

template <size_t N>
int32_t lookUp(SkypeText text, const std::array<Keyword, N>& table) {
  if (!text) return -1;
  for (const auto& [word, number] : table) {
    if (*text == word) return number;
  }
  return -1;
}

constexpr std::array<Keyword, 13> kCallProgress{{{"UNPLACED", 0},
                                                 {"ROUTING", 1},
                                                 {"EARLYMEDIA", 2},
                                                 {"FAILED", 3},
                                                 {"RINGING", 4},
                                                 {"INPROGRESS", 5},
                                                 {"LOCALHOLD", 7},
                                                 {"REMOTEHOLD", 8},
                                                 {"FINISHED", 9},
                                                 {"MISSED", 10},
                                                 {"REFUSED", 11},
                                                 {"BUSY", 12},
                                                 {"CANCELLED", 13}}};
constexpr std::array<Keyword, 4> kCallType{
    {{"INCOMING_PSTN", 0}, {"OUTGOING_PSTN", 1}, {"INCOMING_P2P", 2}, {"OUTGOING_P2P", 3}}};
constexpr std::array<Keyword, 8> kOnlineStatus{{{"OFFLINE", 0},
                                                {"ONLINE", 1},
                                                {"AWAY", 3},
                                                {"NA", 4},
                                                {"DND", 5},
                                                {"INVISIBLE", 6},
                                                {"SKYPEME", 2},
                                                {"LOGGEDOUT", 7}}};
constexpr std::array<Keyword, 5> kConnectionStatus{
    {{"OFFLINE", 0}, {"CONNECTING", 1}, {"PAUSING", 2}, {"ONLINE", 3}, {"LOGGEDOUT", 4}}};
constexpr std::array<Keyword, 4> kBuddyStatus{{{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}}};
constexpr std::array<Keyword, 13> kVMStatus{{{"NOTDOWNLOADED", 0},
                                             {"DOWNLOADING", 1},
                                             {"UNPLAYED", 2},
                                             {"BUFFERING", 3},
                                             {"PLAYING", 4},
                                             {"PLAYED", 5},
                                             {"BLANK", 6},
                                             {"RECORDING", 7},
                                             {"RECORDED", 8},
                                             {"UPLOADING", 9},
                                             {"UPLOADED", 10},
                                             {"DELETING", 11},
                                             {"FAILED", 12}}};

}  // namespace

int32_t TextToSkypeCallProgress(SkypeText text) { return lookUp(text, kCallProgress); }
int32_t TextToSkypeCallType(SkypeText text) { return lookUp(text, kCallType); }
int32_t TextToSkypeOnlineStatus(SkypeText text) { return lookUp(text, kOnlineStatus); }
int32_t TextToSkypeConnectionStatus(SkypeText text) { return lookUp(text, kConnectionStatus); }
int32_t TextToSkypeBuddyStatus(SkypeText text) { return lookUp(text, kBuddyStatus); }
int32_t TextToVMStatus(SkypeText text) { return lookUp(text, kVMStatus); }

std::optional<std::string> SkypeOnlineStatusText(int32_t status) {
  static constexpr std::array<std::string_view, 7> kWords{"OFFLINE", "ONLINE", "SKYPEME", "AWAY",
                                                          "NA",      "DND",    "INVISIBLE"};
  if (status < 0 || status >= static_cast<int32_t>(kWords.size())) return std::nullopt;
  return std::string(kWords[status]);
}

SkypeDate unixTimestampToDATE(SkypeText text) {
  SkypeDate date;
  date.seconds = text ? skypeInt64Value(*text) : 0;
  const time_t t = static_cast<time_t>(date.seconds);
  tm local{};
  if (!localtime_r(&t, &local)) return date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.hour = local.tm_hour;
  date.minute = local.tm_min;
  date.second = local.tm_sec;
  return date;
}

int64_t skypeInt64Value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value > (kMax - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  if (saturated) return negative ? std::numeric_limits<int64_t>::min() : kMax;
  return negative ? -value : value;
}

int32_t skypeIntValue(std::string_view text) {
  const int64_t value = skypeInt64Value(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

uint32_t skypeUnsignedValue(std::string_view text) {
  const int64_t value = skypeInt64Value(text);
  if (value < 0) return 0;
  if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

std::vector<std::string> skypeListItems(std::string_view text) {
  std::vector<std::string> items;
  constexpr std::string_view kSeparator = ", ";
  while (true) {
    const size_t end = text.find(kSeparator);
    std::string_view item = text.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + kSeparator.size());
  }
  return items;
}

int skypeCompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kite2
