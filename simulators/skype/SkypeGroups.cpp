#include "simulators/skype/SkypeGroups.h"

#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

using namespace text;

namespace {

constexpr const char* kTypes[] = {"ALL_USERS",
                                  "ALL_FRIENDS",
                                  "SKYPE_FRIENDS",
                                  "SKYPEOUT_FRIENDS",
                                  "ONLINE_FRIENDS",
                                  "UNKNOWN_OR_PENDINGAUTH_FRIENDS",
                                  "RECENTLY_CONTACTED_USERS",
                                  "USERS_WAITING_MY_AUTHORIZATION",
                                  "USERS_AUTHORIZED_BY_ME",
                                  "USERS_BLOCKED_BY_ME",
                                  "UNGROUPED_FRIENDS",
                                  "CUSTOM_GROUP",
                                  "SHARED_GROUP",
                                  "PROPOSED_SHARED_GROUP"};

bool isCustom(const SkypeGroup& g) { return g.type == "CUSTOM_GROUP" || g.type == "SHARED_GROUP" || g.type == "PROPOSED_SHARED_GROUP"; }

bool validProperty(const std::string& property, const std::string& value) {
  if (property == "TYPE") return oneOf(value, kTypes);
  if (property == "VISIBLE") return value == "TRUE" || value == "FALSE";
  if (property == "DISPLAYNAME") return true;
  if (property == "USERS") {
    for (const std::string& h : commaList(value)) {
      if (!isHandle(h)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

const SkypeGroup* SkypeGroups::group(int id) const {
  auto it = m_groups.find(id);
  return it == m_groups.end() ? nullptr : &it->second;
}

std::optional<std::string> SkypeGroups::search(const std::string& what) {
  auto [kind, filter] = firstWord(what);
  if (kind != "GROUPS") return std::nullopt;
  if (!filter.empty() && filter != "ALL" && filter != "CUSTOM" && filter != "HARDWIRED")
    return SkypeSimulator::errorText(SkypeSimulator::kInvalidValue);
  std::vector<std::string> ids;
  for (const auto& [id, g] : m_groups) {
    if (filter == "CUSTOM" && !isCustom(g)) continue;
    if (filter == "HARDWIRED" && isCustom(g)) continue;
    ids.push_back(std::to_string(id));
  }
  return "GROUPS " + joined(ids);
}

std::string SkypeGroups::echo(const SkypeGroup& g, const std::string& property) const {
  std::string value;
  if (property == "TYPE") value = g.type;
  else if (property == "VISIBLE") value = g.visible ? "TRUE" : "FALSE";
  else if (property == "DISPLAYNAME") value = g.displayName;
  else if (property == "USERS") value = joined(g.users);
  else if (property == "NROFUSERS") value = std::to_string(g.users.size());
  return "GROUP " + std::to_string(g.id) + " " + property + " " + value;
}

std::string SkypeGroups::get(const std::string& what) {
  auto [idText, property] = firstWord(what);
  auto id = parseInt(idText);
  if (!id || property.empty()) return SkypeSimulator::errorText(SkypeSimulator::kSyntax);
  const SkypeGroup* g = group(*id);
  if (!g) return SkypeSimulator::errorText(SkypeSimulator::kUnknownGroup);
  static constexpr const char* kReadable[] = {"TYPE", "VISIBLE", "DISPLAYNAME", "USERS", "NROFUSERS"};
  if (!oneOf(property, kReadable)) return SkypeSimulator::errorText(SkypeSimulator::kProperty);
  return echo(*g, property);
}

bool SkypeGroups::setProperty(int id, const std::string& property, const std::string& value) {
  if (id <= 0 || !validProperty(property, value)) return false;
  SkypeGroup& g = m_groups[id];
  g.id = id;
  const std::string before = echo(g, property);
  if (property == "TYPE") g.type = value;
  else if (property == "VISIBLE") g.visible = value == "TRUE";
  else if (property == "DISPLAYNAME") g.displayName = value;
  else g.users = commaList(value);
  const std::string after = echo(g, property);
  if (after != before) m_simulator.notify(after);
  return true;
}

std::optional<ParsedAction> SkypeGroups::parseAction(const std::string& word, const std::string& rest) {
  if (word != "GROUP") return std::nullopt;
  return idPropertyLine(rest, validProperty, "expected GROUP <id> TYPE|VISIBLE|DISPLAYNAME|USERS <value>",
                        [this](int id, const std::string& property, const std::string& value) {
                          setProperty(id, property, value);
                        });
}

}  // namespace skypesim
