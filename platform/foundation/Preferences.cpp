#include "platform/foundation/Preferences.h"

#include <cstdlib>
#include <system_error>

#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {

namespace {

const char* const kAppleLanguages = "AppleLanguages";

// The global domain is stored under the name the original system gives its file.
std::string fileDomainName(const std::string& name) {
  return name == Preferences::kGlobalDomain ? ".GlobalPreferences" : name;
}

std::vector<std::string> environmentLanguages() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string first(v);
    first = first.substr(0, first.find(':'));  // LANGUAGE is a list
    return {shippedLanguageFor(first)};
  }
  return {"en"};
}

}  // namespace

std::string shippedLanguageFor(const std::string& localeOrLanguage) {
  std::string s = localeOrLanguage.substr(0, localeOrLanguage.find_first_of(".@"));
  for (char& c : s)
    if (c == '_') c = '-';
  if (s.rfind("zh-", 0) == 0) {
    const std::string rest = s.substr(3);
    if (rest.rfind("Hant", 0) == 0 || rest == "TW" || rest == "HK" || rest == "MO") return "zh-Hant";
  }
  return "en";
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  const Value stored = Preferences::shared().value(kAppleLanguages, Preferences::kGlobalDomain);
  for (const Value& v : stored.arrayValue())
    if (!v.stringValue().empty()) languages.push_back(v.stringValue());
  return languages.empty() ? environmentLanguages() : languages;
}

Preferences& Preferences::shared() {
  static Preferences* instance = [] {
    auto* p = new Preferences;  // never destroyed: used until exit
    addResetHook([p] {
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_cache.clear();
    });
    return p;
  }();
  return *instance;
}

std::optional<Dictionary> Preferences::loadLocked(const std::string& name) {
  auto cached = m_cache.find(name);
  if (cached != m_cache.end()) return cached->second;
  std::optional<Dictionary> domain;
  m_lastError.clear();
  try {
    const auto file = Paths::preferencesFile(fileDomainName(name));
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      std::string error;
      auto value = PropertyList::read(file, &error);
      if (value && value->isDictionary())
        domain = value->dictionaryValue();
      else
        m_lastError = value ? file.string() + ": not a dictionary" : error;
    }
  } catch (const PathError& e) {
    m_lastError = e.what();
  }
  m_cache[name] = domain;
  return domain;
}

bool Preferences::storeLocked(const std::string& name, const std::optional<Dictionary>& domain) {
  m_cache.erase(name);
  try {
    const auto file = Paths::preferencesFile(fileDomainName(name));
    if (!domain) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      if (ec) {
        m_lastError = file.string() + ": " + ec.message();
        return false;
      }
    } else if (!PropertyList::write(file, Value(*domain), &m_lastError)) {
      return false;
    }
  } catch (const PathError& e) {
    m_lastError = e.what();
    return false;
  }
  m_cache[name] = domain;
  m_lastError.clear();
  return true;
}

std::optional<Dictionary> Preferences::persistentDomain(const std::string& name) {
  std::lock_guard lock(m_lock);
  return loadLocked(name);
}

bool Preferences::setPersistentDomain(const std::string& name, const Dictionary& domain) {
  std::lock_guard lock(m_lock);
  return storeLocked(name, domain);
}

bool Preferences::removePersistentDomain(const std::string& name) {
  std::lock_guard lock(m_lock);
  return storeLocked(name, std::nullopt);
}

Value Preferences::value(const std::string& key, const std::string& domainName) {
  std::lock_guard lock(m_lock);
  auto domain = loadLocked(domainName);
  if (domain) {
    auto it = domain->find(key);
    if (it != domain->end()) return it->second;
  }
  if (domainName == kGlobalDomain && key == kAppleLanguages) {
    Array languages;
    for (const auto& l : environmentLanguages()) languages.emplace_back(l);
    return Value(std::move(languages));
  }
  return Value();
}

bool Preferences::setValue(const std::string& key, const Value& value, const std::string& domainName) {
  std::lock_guard lock(m_lock);
  Dictionary domain = loadLocked(domainName).value_or(Dictionary{});
  if (value.isNull())
    domain.erase(key);
  else
    domain[key] = value;
  return storeLocked(domainName, domain);
}

Value Preferences::appValue(const std::string& key, const std::string& applicationDomain) {
  Value v = value(key, applicationDomain);
  return v.isNull() ? value(key, kGlobalDomain) : v;
}

void Preferences::synchronize() {
  std::lock_guard lock(m_lock);
  m_cache.clear();
}

std::string Preferences::lastError() const {
  std::lock_guard lock(m_lock);
  return m_lastError;
}

}  // namespace foundation
