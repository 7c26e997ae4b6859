#include "platform/workspace/LoginItems.h"

#include "platform/foundation/UserDefaults.h"

namespace workspace {

namespace {

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

foundation::Dictionary readDomain() {
  auto domain = foundation::UserDefaults::standard().persistentDomainForName(LoginItems::kDomain);
  return domain ? *domain : foundation::Dictionary{};
}

bool writeDomain(const foundation::Dictionary& domain) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.removePersistentDomainForName(LoginItems::kDomain);
  const bool written = defaults.setPersistentDomain(domain, LoginItems::kDomain);
  defaults.synchronize();
  return written;
}

}  // namespace

std::vector<LoginItems::Item> LoginItems::list() {
  std::vector<Item> items;
  const foundation::Value list = foundation::Value(readDomain())[kListKey];
  for (const auto& entry : list.arrayValue()) items.push_back({entry["Path"].stringValue(), entry["Hide"].boolValue()});
  return items;
}

bool LoginItems::add(const std::string& path, bool hide) {
  auto domain = readDomain();
  foundation::Array list = foundation::Value(domain)[kListKey].arrayValue();
  for (const auto& entry : list) {
    if (withoutTrailingSlash(entry["Path"].stringValue()) == withoutTrailingSlash(path)) return true;
  }
  foundation::Dictionary entry;
  entry["Hide"] = hide;
  entry["Path"] = path;
  list.push_back(entry);
  domain[kListKey] = list;
  return writeDomain(domain);
}

namespace {

// Removes the items whose path `matches`; false when none did.
template <class Matches>
bool removeItems(Matches matches) {
  auto stored = foundation::UserDefaults::standard().persistentDomainForName(LoginItems::kDomain);
  if (!stored) return false;
  const foundation::Value listValue = foundation::Value(*stored)[LoginItems::kListKey];
  if (!listValue.isArray()) return false;
  foundation::Array kept;
  for (const auto& entry : listValue.arrayValue()) {
    if (!matches(entry["Path"].stringValue())) kept.push_back(entry);
  }
  if (kept.size() == listValue.count()) return false;
  (*stored)[LoginItems::kListKey] = kept;
  return writeDomain(*stored);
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
