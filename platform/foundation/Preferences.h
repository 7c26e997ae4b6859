// The preference store: persistent domains, one property-list file per domain in the user's
// configuration folder (see Paths), shared by every program of the suite and the user.
//
// Writes go to the file at once and only by atomic replacement (a temporary file renamed over
// it), so a crash never leaves a domain half written or gone. Plain reads are cached per domain
// until synchronize(); a read-modify-write (updatePersistentDomain) always reads the file again
// first (and parses it, unless it holds the very bytes this process wrote), under an advisory
// lock on the domain that every program of the suite takes for its writes, so what another
// program stored meanwhile is kept. A damaged domain file is moved aside
// (kept next to it as "<file>.unreadable", with a line in the system log) and then reads as a
// missing domain; lastError() says why. Something other than a regular file in a domain file's
// place (a pipe, a device or a link to one, a folder) is left alone: the domain reads as missing,
// with one line in the system log, and writes to it fail.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
  // The domain as the file holds it now, whatever is cached.
  std::optional<Dictionary> readPersistentDomain(const std::string& name);
  // One read-modify-write: `change` gets the domain as the file holds it now (nullopt when
  // there is none) and answers whether to store its edit (nullopt removes the domain). The
  // domain stays locked from the read to the write, against this process's other threads and
  // against the other programs of the suite, so no edit is lost. `change` must not call back
  // into the preferences. False when the store failed.
  using DomainChange = std::function<bool(std::optional<Dictionary>& domain)>;
  bool updatePersistentDomain(const std::string& name, const DomainChange& change);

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
  // The cached domain (unless `fresh`), or the file read again. Called with m_fileLock held.
  std::optional<Dictionary> load(const std::string& name, bool fresh);
  // The domain as this process wrote it, while the file still holds the very bytes written: what
  // the file holds, without parsing it. Called with m_fileLock held.
  std::optional<Dictionary> writtenHere(const std::string& name, const std::filesystem::path& file);
  bool store(const std::string& name, std::optional<Dictionary> domain);
  // Notes whether the domain's file was found to be no regular file; true when it was and was not
  // before, so that a program says so once, not on every read and write of the domain.
  bool foundNonRegularAnew(const std::string& name, bool nonRegular);

  // Held across every file access and whole read-modify-writes, never while only the cache is
  // read: a slow disk never holds up a reader that the cache can serve.
  std::mutex m_fileLock;
  mutable std::mutex m_lock;  // the cache and the last error
  std::map<std::string, std::optional<Dictionary>> m_cache;
  // The bytes this process last wrote to each domain's file, while its cached domain is what
  // they hold.
  std::map<std::string, std::string> m_written;
  std::set<std::string> m_nonRegular;  // domains whose file is no regular file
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
