// The preference store: persistent domains, one property-list file per domain in the user's
// configuration folder (see Paths), shared by every program of the suite and the user.
//
// Writes go to the file at once (atomically); reads are cached per domain until
// synchronize(), which lets the next read see what other processes wrote. A missing or
// damaged domain file reads as a missing domain; lastError() then says why.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace foundation {

class Preferences {
 public:
  // The domain every application sees below its own ("AppleLanguages" lives there).
  static constexpr const char* kGlobalDomain = "NSGlobalDomain";

  static Preferences& shared();

  std::optional<Dictionary> persistentDomain(const std::string& name);
  bool setPersistentDomain(const std::string& name, const Dictionary& domain);
  bool removePersistentDomain(const std::string& name);

  // One key of one domain. Setting a null value removes the key. For the global domain,
  // "AppleLanguages" falls back to the languages of the environment when it is not stored.
  Value value(const std::string& key, const std::string& domain);
  bool setValue(const std::string& key, const Value& value, const std::string& domain);
  // One key as an application sees it: its own domain first, then the global domain.
  Value appValue(const std::string& key, const std::string& applicationDomain);

  // Forgets the cached domains.
  void synchronize();
  // Why the last read or write of a domain failed (empty after a success).
  std::string lastError() const;

 private:
  std::optional<Dictionary> loadLocked(const std::string& name);
  bool storeLocked(const std::string& name, const std::optional<Dictionary>& domain);

  mutable std::mutex m_lock;
  std::map<std::string, std::optional<Dictionary>> m_cache;
  std::string m_lastError;
};

// The user's languages, most preferred first: the global domain's "AppleLanguages" when it
// holds a list of texts, otherwise one language taken from LANGUAGE, LC_ALL, LC_MESSAGES or
// LANG (the first one set): "zh-Hant" for Traditional Chinese locales, "en" for anything else.
std::vector<std::string> preferredLanguages();
// The language a locale or language name stands for among those the suite ships:
// "zh_TW.UTF-8", "zh-HK", "zh-Hant-TW" give "zh-Hant"; everything else "en".
std::string shippedLanguageFor(const std::string& localeOrLanguage);

}  // namespace foundation
