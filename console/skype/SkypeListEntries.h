// Filling and refreshing a list of entries (groups, voicemails, calls) from a search answer of
// ids ("1, 2, 3"). An entry type has a constructor from its id and a refresh mark (setExist,
// getExist).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/skype/SkypeConversions.h"

namespace kite2 {

// An answer names no entry when it holds no id; a single id of one digit is an entry all the same.

// A new entry for every id of the answer, at the end.
template <class Entry>
void appendEntries(std::vector<std::shared_ptr<Entry>>& entries, const std::string& answer) {
  for (const std::string& item : skypeListItems(answer)) entries.push_back(std::make_shared<Entry>(skypeUnsignedValue(item)));
}

// Keeps the entries the answer still names, appends one for each id it adds, removes the rest.
// An answer without ids empties the list.
template <class Entry, class IdOf>
void refreshEntries(std::vector<std::shared_ptr<Entry>>& entries, const std::string& answer, IdOf idOf) {
  if (skypeListItems(answer).empty()) {
    entries.clear();
    return;
  }
  for (const auto& entry : entries) entry->setExist(false);
  for (const std::string& item : skypeListItems(answer)) {
    const uint32_t id = skypeUnsignedValue(item);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return idOf(*e) == id; });
    if (it == entries.end()) it = entries.insert(entries.end(), std::make_shared<Entry>(id));
    (*it)->setExist(true);
  }
  std::erase_if(entries, [](const auto& entry) { return !entry->getExist(); });
}

}  // namespace kite2
