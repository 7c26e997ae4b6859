#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessReset.h"

namespace foundation {

UserDefaults& UserDefaults::standard() {
  static UserDefaults* instance = [] {
    std::string domain = Bundle::main().bundleIdentifier();
    if (domain.empty()) domain = Paths::executablePath().filename().string();
    auto* defaults = new UserDefaults(domain);  // never destroyed: used until exit
    addResetHook([defaults] {
      std::lock_guard lock(defaults->m_lock);
      defaults->m_registered.clear();
    });
    return defaults;
  }();
  return *instance;
}

UserDefaults::UserDefaults(std::string applicationDomain) : m_applicationDomain(std::move(applicationDomain)) {}

std::optional<Dictionary> UserDefaults::persistentDomainForName(const std::string& name) {
  return Preferences::shared().persistentDomain(name);
}

bool UserDefaults::setPersistentDomain(const Dictionary& domain, const std::string& name) {
  return Preferences::shared().setPersistentDomain(name, domain);
}

bool UserDefaults::removePersistentDomainForName(const std::string& name) {
  return Preferences::shared().removePersistentDomain(name);
}

bool UserDefaults::updatePersistentDomain(const std::string& name, const Preferences::DomainChange& change) {
  return Preferences::shared().updatePersistentDomain(name, change);
}

bool UserDefaults::synchronize() {
  Preferences::shared().synchronize();
  return true;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard lock(m_lock);
  for (const auto& [key, value] : defaults) m_registered[key] = value;
}

Value UserDefaults::objectForKey(const std::string& key) {
  Value v = Preferences::shared().appValue(key, m_applicationDomain);
  if (!v.isNull()) return v;
  std::lock_guard lock(m_lock);
  auto it = m_registered.find(key);
  return it == m_registered.end() ? Value() : it->second;
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  return Preferences::shared().setValue(key, value, m_applicationDomain);
}

}  // namespace foundation
