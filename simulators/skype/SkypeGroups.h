// The simulated client's contact groups: "SEARCH GROUPS" lists their ids, "GET GROUP <id> TYPE|
// VISIBLE|DISPLAYNAME|USERS|NROFUSERS" reads them. Groups come from the scenario or a test; a
// change is notified in the echo form ("GROUP 12 USERS alice, bob").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulators/skype/SkypeText.h"

namespace skypesim {

class SkypeSimulator;

struct SkypeGroup {
  int id = 0;
  std::string type = "CUSTOM_GROUP";  // CUSTOM_GROUP, or one of the client's built-in group types
  bool visible = true;
  std::string displayName;
  std::vector<std::string> users;
};

class SkypeGroups {
 public:
  explicit SkypeGroups(SkypeSimulator& simulator) : m_simulator(simulator) {}

  // "SEARCH GROUPS [ALL|CUSTOM|HARDWIRED]"; nothing when the text is no group search.
  std::optional<std::string> search(const std::string& what);
  std::string get(const std::string& what);  // "GET GROUP <id> <property>"

  // TYPE, VISIBLE (TRUE or FALSE), DISPLAYNAME, USERS ("a, b"); creates the group when its id is
  // new (a visible custom group without name or users).
  bool setProperty(int id, const std::string& property, const std::string& value);
  const SkypeGroup* group(int id) const;

  // "GROUP <id> <property> <value>"; nothing when the line is not one.
  std::optional<ParsedAction> parseAction(const std::string& word, const std::string& rest);

 private:
  std::string echo(const SkypeGroup& group, const std::string& property) const;
  SkypeSimulator& m_simulator;
  std::map<int, SkypeGroup> m_groups;
};

}  // namespace skypesim
