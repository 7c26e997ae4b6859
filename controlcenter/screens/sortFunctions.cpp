/*
 * Orders the screens' calls, voicemails and contacts in two ways that agree with each other. The
 * pairwise functions look both elements up and build their keys on every call, while the whole-map
 * functions build each key once and then sort. Both go through the same keyOf overloads,
 * compareKeys and direction constants, so a change to any of these moves both orders together.
 * Only the call-ID order works without a map, from the IDs alone.
 */
#include "controlcenter/screens/sortFunctions.h"

#include <optional>
#include <utility>

namespace screens {

namespace {

// The sort key of one list element: its case-folded text, or nothing when the element has no
// record or the record no text; elements without a key go after all others.
using SortKey = std::optional<std::u32string>;

// Compares instead of subtracting: the difference of two 64-bit numbers can overflow or lose its
// sign when cut to 32 bits.
int32_t sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Missing keys are settled before the direction is applied, so descending order does not bring
// them to the front: with only a missing, sign(1, 0) gives +1 and a goes last either way. With
// both missing the result is 0. For two keys, descending turns "9" against "5" from +1 into -1.
int32_t compareKeys(const SortKey& a, const SortKey& b, bool descending) {
  if (!a || !b) return sign(!a, !b);
  const int c = a->compare(*b);
  const int32_t ascending = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return descending ? -ascending : ascending;
}

// A map entry with a null pointer counts the same as an ID the map does not have.
SortKey keyOf(const CallMap& calls, const std::string& id) {
  const auto found = calls.find(id);
  if (found == calls.end() || !found->second) return std::nullopt;
  const Text stamp = found->second->timestamp();
  return stamp ? SortKey(caseFolded(*stamp)) : std::nullopt;
}

SortKey keyOf(const VoicemailMap& voicemails, const std::string& id) {
  const auto found = voicemails.find(id);
  if (found == voicemails.end() || !found->second || !found->second->timestamp()) return std::nullopt;
  return caseFolded(*found->second->timestamp());
}

SortKey keyOf(const ContactMap& contacts, const std::string& handle) {
  const auto found = contacts.find(handle);
  if (found == contacts.end() || !found->second) return std::nullopt;
  return caseFolded(found->second->canocalName());
}

// Time stamps go newest (greatest) first, names alphabetically.
constexpr bool kCallsDescending = true;
constexpr bool kVoicemailsDescending = true;
constexpr bool kContactsDescending = false;

// Works on pointers to the map's own keys, which stay valid because the map is not changed during
// the sort; the strings are copied only into the result.
template <class Map>
std::vector<std::string> sortedByKey(const Map& map, bool descending) {
  std::vector<const std::string*> keys;
  std::vector<SortKey> sortKeys;
  keys.reserve(map.size());
  sortKeys.reserve(map.size());
  for (const auto& entry : map) {
    keys.push_back(&entry.first);
    sortKeys.push_back(keyOf(map, entry.first));
  }
  // Sort positions, so that no text is moved while sorting.
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The test for less than 0 makes equal keys compare false both ways, as a standard sort
  // requires; ties and elements without a key then stay in the map's iteration order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return compareKeys(sortKeys[a], sortKeys[b], descending) < 0;
  });
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(*keys[i]);
  return sorted;
}

}  // namespace

int32_t callIDSortFunc(const std::string& a, const std::string& b) {
  return -sign(leadingInteger(a), leadingInteger(b));
}

int32_t callSortFunc(const std::string& a, const std::string& b, const CallMap& calls) {
  return compareKeys(keyOf(calls, a), keyOf(calls, b), kCallsDescending);
}

int32_t voicemailSortFunc(const std::string& a, const std::string& b, const VoicemailMap& voicemails) {
  return compareKeys(keyOf(voicemails, a), keyOf(voicemails, b), kVoicemailsDescending);
}

int32_t contactSortFunc(const std::string& a, const std::string& b, const ContactMap& contacts) {
  return compareKeys(keyOf(contacts, a), keyOf(contacts, b), kContactsDescending);
}

std::vector<std::string> sortedCallIDs(const CallMap& calls) { return sortedByKey(calls, kCallsDescending); }

std::vector<std::string> sortedVoicemailIDs(const VoicemailMap& voicemails) {
  return sortedByKey(voicemails, kVoicemailsDescending);
}

std::vector<std::string> sortedContactHandles(const ContactMap& contacts) {
  return sortedByKey(contacts, kContactsDescending);
}

}  // namespace screens
