#include "controlcenter/screens/sortFunctions.h"

namespace screens {

namespace {

int32_t sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A missing value goes after every present one; two missing ones compare as 0.
template <class T, class Compare>
int32_t compareMissingLast(const std::optional<T>& a, const std::optional<T>& b, Compare compare) {
  if (a && b) return compare(*a, *b);
  return sign(!a, !b);
}

template <class Map, class Field>
auto fieldOf(const Map& map, const std::string& key, Field field) -> decltype(field(*map.begin()->second)) {
  const auto found = map.find(key);
  if (found == map.end() || !found->second) return std::nullopt;
  return field(*found->second);
}

int32_t newestFirst(const Text& a, const Text& b) {
  return compareMissingLast(a, b, [](const std::string& x, const std::string& y) {
    return -caseInsensitiveCompare(x, y);
  });
}

}  // namespace

int32_t callIDSortFunc(const std::string& a, const std::string& b) {
  return -sign(leadingInteger(a), leadingInteger(b));
}

int32_t callSortFunc(const std::string& a, const std::string& b, const CallMap& calls) {
  const auto stamp = [](const callInfo& call) { return call.timestamp(); };
  return newestFirst(fieldOf(calls, a, stamp), fieldOf(calls, b, stamp));
}

int32_t voicemailSortFunc(const std::string& a, const std::string& b, const VoicemailMap& voicemails) {
  const auto stamp = [](const vmInfo& vm) { return vm.timestamp(); };
  return newestFirst(fieldOf(voicemails, a, stamp), fieldOf(voicemails, b, stamp));
}

int32_t contactSortFunc(const std::string& a, const std::string& b, const ContactMap& contacts) {
  const auto name = [](const contactInfo& contact) { return std::optional<std::string>(contact.canocalName()); };
  return compareMissingLast(fieldOf(contacts, a, name), fieldOf(contacts, b, name),
                            [](const std::string& x, const std::string& y) { return caseInsensitiveCompare(x, y); });
}

}  // namespace screens
