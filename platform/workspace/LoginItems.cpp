#include "platform/workspace/LoginItems.h"

#include "platform/foundation/Preferences.h"

namespace workspace {

namespace {

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Other programs (the console, the setup utilities) change the list too: every read goes to the
// file, and every change is a read-modify-write of the file as it is now.
foundation::Array readList() {
  const auto domain = foundation::Preferences::shared().readPersistentDomain(LoginItems::kDomain);
  return domain ? foundation::Value(*domain)[LoginItems::kListKey].arrayValue() : foundation::Array{};
}

}  // namespace

std::vector<LoginItems::Item> LoginItems::list() {
  std::vector<Item> items;
  for (const auto& entry : readList()) items.push_back({entry["Path"].stringValue(), entry["Hide"].boolValue()});
  return items;
}

bool LoginItems::add(const std::string& path, bool hide) {
  return foundation::Preferences::shared().updatePersistentDomain(kDomain, [&](std::optional<foundation::Dictionary>& domain) {
    if (!domain) domain.emplace();
    foundation::Array list = foundation::Value(*domain)[kListKey].arrayValue();
    for (const auto& entry : list) {
      if (withoutTrailingSlash(entry["Path"].stringValue()) == withoutTrailingSlash(path)) return false;
    }
    foundation::Dictionary entry;
    entry["Hide"] = hide;
    entry["Path"] = path;
    list.push_back(entry);
    (*domain)[kListKey] = list;
    return true;
  });
}

namespace {

// Removes the items whose path `matches`; false when none did (or the list could not be written).
template <class Matches>
bool removeItems(Matches matches) {
  bool removed = false;
  const bool stored = foundation::Preferences::shared().updatePersistentDomain(
      LoginItems::kDomain, [&](std::optional<foundation::Dictionary>& domain) {
        if (!domain) return false;
        const foundation::Value listValue = foundation::Value(*domain)[LoginItems::kListKey];
        if (!listValue.isArray()) return false;
        foundation::Array kept;
        for (const auto& entry : listValue.arrayValue()) {
          if (!matches(entry["Path"].stringValue())) kept.push_back(entry);
        }
        removed = kept.size() != listValue.count();
        if (removed) (*domain)[LoginItems::kListKey] = kept;
        return removed;
      });
  return removed && stored;
}

}  // namespace

bool LoginItems::remove(const std::string& path) {
  return removeItems([&](const std::string& item) { return withoutTrailingSlash(item) == withoutTrailingSlash(path); });
}

bool LoginItems::containsName(const std::string& name) {
  for (const auto& item : list()) {
    if (item.path.find(name) != std::string::npos) return true;
  }
  return false;
}

std::string LoginItems::nameOfPath(const std::string& path) {
  std::string name = withoutTrailingSlash(path);
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  const std::string app = ".app";
  if (name.size() > app.size() && name.compare(name.size() - app.size(), app.size(), app) == 0)
    name.erase(name.size() - app.size());
  return name;
}

bool LoginItems::existsWithName(const std::string& name) {
  for (const auto& item : list()) {
    if (nameOfPath(item.path) == name) return true;
  }
  return false;
}

bool LoginItems::removeWithName(const std::string& name) {
  return removeItems([&](const std::string& item) { return nameOfPath(item) == name; });
}

}  // namespace workspace
