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

bool LoginItems::remove(const std::string& path) {
  bool removed = false;
  const bool stored = foundation::Preferences::shared().updatePersistentDomain(kDomain, [&](std::optional<foundation::Dictionary>& domain) {
    if (!domain) return false;
    const foundation::Value listValue = foundation::Value(*domain)[kListKey];
    if (!listValue.isArray()) return false;
    foundation::Array kept;
    for (const auto& entry : listValue.arrayValue()) {
      if (withoutTrailingSlash(entry["Path"].stringValue()) != withoutTrailingSlash(path)) kept.push_back(entry);
    }
    removed = kept.size() != listValue.count();
    if (removed) (*domain)[kListKey] = kept;
    return removed;
  });
  return removed && stored;
}

bool LoginItems::containsName(const std::string& name) {
  for (const auto& item : list()) {
    if (item.path.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace workspace
