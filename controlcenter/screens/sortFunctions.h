// The orders in which the screens list calls, contacts and voicemails.
//
// Each comparison function takes two list elements (IDs or handles) and, where it needs one,
// the map that resolves them; it returns -1 when the first goes before the second, +1 when it
// goes after, and 0 when their order does not matter. Every function is a consistent order
// (equal elements give 0 both ways), so they are safe with the standard sorts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/vmInfo.h"

namespace screens {

// Call-ID order: by the leading decimal number of the ID, greatest first ("120" before "98").
int32_t callIDSortFunc(const std::string& a, const std::string& b);

// Call order: by the calls' time stamp texts compared ignoring case, greatest first, which is
// newest first for the ten-digit stamps Skype gives. IDs without a record or time stamp go last.
int32_t callSortFunc(const std::string& a, const std::string& b, const CallMap& calls);

// Contact order: by the contacts' canocalName ignoring case, ascending ("abel" before "Bea").
// Handles without a record go last.
int32_t contactSortFunc(const std::string& a, const std::string& b, const ContactMap& contacts);

// Voicemail order: the call order's rule on the voicemails' time stamps.
int32_t voicemailSortFunc(const std::string& a, const std::string& b, const VoicemailMap& voicemails);

// Sorts the list by a comparison function; elements that compare as 0 keep their order.
template <class Compare>
void sortUsingFunction(std::vector<std::string>& list, Compare compare) {
  std::stable_sort(list.begin(), list.end(),
                   [&](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
}

// The keys of a map in its list order: the order of callSortFunc, contactSortFunc or
// voicemailSortFunc with the map as context. Each element's sort key is worked out once, so a
// long history sorts in a fraction of the time that sorting with the functions would take.
std::vector<std::string> sortedCallIDs(const CallMap& calls);
std::vector<std::string> sortedContactHandles(const ContactMap& contacts);
std::vector<std::string> sortedVoicemailIDs(const VoicemailMap& voicemails);

}  // namespace screens
