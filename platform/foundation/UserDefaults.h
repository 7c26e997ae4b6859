// User defaults: an application's view of the preference store (Preferences.h). A key is
// looked up in the application's domain (named by the main bundle's identifier), then in the
// global domain, then among the registered defaults. Reads are lenient: a missing or wrongly
// typed value gives 0, false or an empty value.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Preferences.h"
#include "platform/foundation/Value.h"

namespace foundation {

class UserDefaults {
 public:
  // The defaults of this program: its domain is the main bundle's identifier, or the
  // executable's name for a program that is not a bundle.
  static UserDefaults& standard();
  // Defaults over another application domain (tools and tests).
  explicit UserDefaults(std::string applicationDomain);

  const std::string& applicationDomain() const { return m_applicationDomain; }

  // Whole persistent domains, by name. nullopt: no such domain (or its file is unreadable).
  std::optional<Dictionary> persistentDomainForName(const std::string& name);
  bool setPersistentDomain(const Dictionary& domain, const std::string& name);
  bool removePersistentDomainForName(const std::string& name);
  // A read-modify-write of a domain that other programs share: the file is read again first and
  // replaced atomically (Preferences::updatePersistentDomain).
  bool updatePersistentDomain(const std::string& name, const Preferences::DomainChange& change);
  // Makes the next reads see what other processes stored meanwhile. Writes are already on
  // disk when the setter returns.
  bool synchronize();

  // Values used when neither the application's nor the global domain has the key; not stored.
  void registerDefaults(const Dictionary& defaults);

  Value objectForKey(const std::string& key);
  bool boolForKey(const std::string& key) { return objectForKey(key).boolValue(); }
  int64_t integerForKey(const std::string& key) { return objectForKey(key).integerValue(); }
  float floatForKey(const std::string& key) { return objectForKey(key).floatValue(); }
  double doubleForKey(const std::string& key) { return objectForKey(key).doubleValue(); }
  std::string stringForKey(const std::string& key) { return objectForKey(key).stringValue(); }
  Array arrayForKey(const std::string& key) { return objectForKey(key).arrayValue(); }
  Dictionary dictionaryForKey(const std::string& key) { return objectForKey(key).dictionaryValue(); }

  // Stores into the application's domain; a null value removes the key.
  bool setObject(const Value& value, const std::string& key);
  bool removeObjectForKey(const std::string& key) { return setObject(Value(), key); }

 private:
  const std::string m_applicationDomain;
  std::mutex m_lock;
  Dictionary m_registered;
};

}  // namespace foundation
