#include "controlcenter/core/KROSkypeUser.h"

#include <algorithm>
#include <utility>

namespace kro {

const std::string& KROSkypeUser::name() const {
  static const std::string none;
  if (m_DisplayName) return *m_DisplayName;
  if (m_FullName) return *m_FullName;
  return m_Handle ? *m_Handle : none;
}

int KROSkypeUser::compareByName(const KROSkypeUser& other) const {
  const std::string &a = name(), &b = other.name();
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return foldCase(x) == foldCase(y); });
  if (ia == a.end()) return ib == b.end() ? 0 : -1;
  if (ib == b.end()) return 1;
  return (unsigned char)foldCase(*ia) < (unsigned char)foldCase(*ib) ? -1 : 1;
}

std::string KROSkypeUser::description() const {
  // In the order of the keys, as a dictionary lists them.
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"Birthday", &m_Birthday}, {"DisplayName", &m_DisplayName}, {"FullName", &m_FullName}, {"Handle", &m_Handle}};
  std::string text = "{";
  for (const auto& [key, value] : fields) {
    if (*value) text += std::string("\n    ") + key + " = \"" + **value + "\";";
  }
  return text + "\n}";
}

int32_t KROSkypeUser::onlineStatusOfWord(const std::string& word) {
  static const std::pair<const char*, int32_t> table[] = {
      {"UNKNOWN", kStatusUnknown}, {"OFFLINE", kStatusOffline}, {"ONLINE", kStatusOnline}, {"AWAY", kStatusAway},
      {"NA", kStatusNA},           {"DND", kStatusDND},         {"SKYPEOUT", kStatusSkypeOut}};
  for (const auto& [text, status] : table)
    if (word == text) return status;
  return kStatusUnknown;
}

}  // namespace kro
