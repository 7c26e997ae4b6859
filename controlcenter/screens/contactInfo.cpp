#include "controlcenter/screens/contactInfo.h"

namespace screens {

namespace {

constexpr int32_t kOffline = 4;

constexpr Keyword kOnlineStatuses[] = {
    {"ONLINE", 5},  {"AWAY", 0},     {"NA", 3},        {"DND", 1},
    {"SKYPEME", 6}, {"SKYPEOUT", 7}, {"INVISIBLE", 2},
};

}  // namespace

std::string contactInfo::canocalName() const {
  for (const Text* name : {&m_dispName, &m_fullName, &m_handle})
    if (hasText(*name)) return **name;
  return std::string(kRetrievingName);
}

int32_t contactInfo::statusFromString(std::string_view text) {
  return codeOfKeywordEqualTo(text, kOnlineStatuses, kOffline);
}

}  // namespace screens
