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

bool LoginItems::remove(const std::string& path) {
  auto stored = foundation::UserDefaults::standard().persistentDomainForName(kDomain);
  if (!stored) return false;
  const foundation::Value listValue = foundation::Value(*stored)[kListKey];
  if (!listValue.isArray()) return false;
  foundation::Array kept;
  for (const auto& entry : listValue.arrayValue()) {
    if (withoutTrailingSlash(entry["Path"].stringValue()) != withoutTrailingSlash(path)) kept.push_back(entry);
  }
  if (kept.size() == listValue.count()) return false;
  (*stored)[kListKey] = kept;
  return writeDomain(*stored);
}

bool LoginItems::containsName(const std::string& name) {
  for (const auto& item : list()) {
    if (item.path.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace workspace
