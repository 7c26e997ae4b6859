#include "platform/foundation/Preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListLimits.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/SystemLog.h"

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
      p->m_written.clear();
      p->m_nonRegular.clear();
    });
    return p;
  }();
  return *instance;
}

namespace {

// Moves a domain file that cannot be read out of the way, next to where it was, never over an
// earlier one: "<file>.unreadable", then "<file>.unreadable-2" and so on. Where it went, if anywhere.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file) {
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path aside = file;
    aside += n == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    if (::link(file.c_str(), aside.c_str()) == 0) {
      ::unlink(file.c_str());
      return aside;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: a rename, once no earlier copy has the name.
    std::error_code ec;
    if (std::filesystem::exists(aside, ec)) continue;
    std::filesystem::rename(file, aside, ec);
    if (!ec) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

// The whole file; nullopt when it cannot be read (or is no regular file of a domain's size).
std::optional<std::string> fileBytes(const std::filesystem::path& file) {
  std::string bytes;
  if (readRegularFile(file, kPropertyListMaxBytes, bytes) != FileRead::Read) return std::nullopt;
  return bytes;
}

// Keeps the programs of the suite from writing one domain at the same time: an advisory lock on
// a file beside the domain's, held from the read of a read-modify-write to its write, so that no
// other program's write falls in between and is lost. (The domain file itself cannot carry the
// lock: every write replaces it.) The kernel drops the lock of a program that dies. Where the
// lock file cannot be made, the write goes ahead unlocked, as before.
class DomainLock {
 public:
  explicit DomainLock(const std::string& name) {
    try {
      std::filesystem::path file = Paths::preferencesFile(fileDomainName(name));
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      file += ".lock";
      m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(m_fd);
        m_fd = -1;
      }
    } catch (const PathError&) {
      // Not a domain name: the store reports it.
    }
  }
  ~DomainLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  DomainLock(const DomainLock&) = delete;
  DomainLock& operator=(const DomainLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace

std::optional<Dictionary> Preferences::load(const std::string& name, bool fresh) {
  if (!fresh) {
    std::lock_guard lock(m_lock);
    if (auto cached = m_cache.find(name); cached != m_cache.end()) return cached->second;
  }
  std::optional<Dictionary> domain;
  std::string error;
  try {
    const auto file = Paths::preferencesFile(fileDomainName(name));
    if (auto written = writtenHere(name, file)) return written;
    std::error_code ec;
    const bool nonRegular = holdsNonRegularFile(file);
    if (nonRegular) {
      // A pipe, a device or a folder in the file's place is the user's: it is neither read (a
      // pipe would hold the program up, a device never ends) nor moved, nor written over. The
      // program runs on its defaults, and says why once.
      error = file.string() + ": not a regular file";
    }
    if (foundNonRegularAnew(name, nonRegular))
      systemLog("preferences %s: %s, the defaults are used", name.c_str(), error.c_str());
    if (!nonRegular && std::filesystem::exists(file, ec)) {
      auto value = PropertyList::read(file, &error);
      if (value && value->isDictionary()) {
        domain = value->dictionaryValue();
      } else {
        if (value) error = file.string() + ": not a dictionary";
        // Whoever reads it next starts from defaults and stores them: keep what was there.
        if (const auto aside = moveAside(file)) {
          systemLog("preferences %s cannot be read (%s); kept as %s, starting anew", name.c_str(), error.c_str(),
                    aside->c_str());
        } else {
          systemLog("preferences %s cannot be read (%s) nor moved aside", name.c_str(), error.c_str());
        }
      }
    }
  } catch (const PathError& e) {
    error = e.what();
  }
  std::lock_guard lock(m_lock);
  m_lastError = error;
  m_cache[name] = domain;
  m_written.erase(name);
  return domain;
}

bool Preferences::foundNonRegularAnew(const std::string& name, bool nonRegular) {
  std::lock_guard lock(m_lock);
  if (!nonRegular) {
    m_nonRegular.erase(name);
    return false;
  }
  return m_nonRegular.insert(name).second;
}

std::optional<Dictionary> Preferences::writtenHere(const std::string& name, const std::filesystem::path& file) {
  {
    std::lock_guard lock(m_lock);
    if (!m_written.contains(name)) return std::nullopt;
  }
  // The bytes, not the file's inode, size or time: those of another program's file can match ours.
  const auto bytes = fileBytes(file);
  if (!bytes) return std::nullopt;
  std::lock_guard lock(m_lock);
  const auto written = m_written.find(name);
  const auto cached = m_cache.find(name);
  if (written == m_written.end() || written->second != *bytes || cached == m_cache.end() || !cached->second)
    return std::nullopt;
  m_lastError.clear();
  return cached->second;
}

bool Preferences::store(const std::string& name, std::optional<Dictionary> domain) {
  std::string error;
  // The domain written is the one kept afterwards, moved rather than copied.
  std::optional<Value> written;
  std::string bytes;
  try {
    const auto file = Paths::preferencesFile(fileDomainName(name));
    if (!domain) {
      // Removing is replacing too: a pipe or a folder of the user's in the file's place stays.
      std::error_code ec;
      if (holdsNonRegularFile(file)) error = file.string() + ": not a regular file, left as it is";
      else if (std::filesystem::remove(file, ec); ec) error = file.string() + ": " + ec.message();
    } else {
      written.emplace(std::move(*domain));
      bytes = PropertyList::toXML(*written);
      writeFileAtomically(file, bytes, &error);
    }
  } catch (const PathError& e) {
    error = e.what();
  }
  std::lock_guard lock(m_lock);
  m_written.erase(name);
  if (!error.empty()) {
    m_cache.erase(name);  // the file holds whatever it held; read it again next time
    m_lastError = error;
    return false;
  }
  if (written) {
    m_cache[name] = std::move(*written->dictionary());
    m_written[name] = std::move(bytes);
  } else {
    m_cache[name] = std::nullopt;
  }
  m_lastError.clear();
  return true;
}

std::optional<Dictionary> Preferences::persistentDomain(const std::string& name) {
  {
    std::lock_guard lock(m_lock);
    if (auto cached = m_cache.find(name); cached != m_cache.end()) return cached->second;
  }
  std::lock_guard files(m_fileLock);
  return load(name, false);
}

std::optional<Dictionary> Preferences::readPersistentDomain(const std::string& name) {
  std::lock_guard files(m_fileLock);
  return load(name, true);
}

bool Preferences::setPersistentDomain(const std::string& name, const Dictionary& domain) {
  std::lock_guard files(m_fileLock);
  DomainLock programs(name);
  return store(name, domain);
}

bool Preferences::removePersistentDomain(const std::string& name) {
  std::lock_guard files(m_fileLock);
  DomainLock programs(name);
  return store(name, std::nullopt);
}

bool Preferences::updatePersistentDomain(const std::string& name, const DomainChange& change) {
  std::lock_guard files(m_fileLock);
  DomainLock programs(name);
  std::optional<Dictionary> domain = load(name, true);
  if (!change(domain)) return true;
  return store(name, std::move(domain));
}

Value Preferences::value(const std::string& key, const std::string& domainName) {
  // A domain read already is looked up where it is kept, not copied for one value (the
  // preferred languages are asked for on every key press).
  std::optional<Value> found;
  bool cached = false;
  {
    std::lock_guard lock(m_lock);
    if (auto domain = m_cache.find(domainName); domain != m_cache.end()) {
      cached = true;
      if (domain->second)
        if (auto it = domain->second->find(key); it != domain->second->end()) found = it->second;
    }
  }
  if (!cached) {
    if (const auto domain = persistentDomain(domainName))
      if (auto it = domain->find(key); it != domain->end()) found = it->second;
  }
  if (found) return std::move(*found);
  if (domainName == kGlobalDomain && key == kAppleLanguages) {
    Array languages;
    for (const auto& l : environmentLanguages()) languages.emplace_back(l);
    return Value(std::move(languages));
  }
  return Value();
}

bool Preferences::setValue(const std::string& key, const Value& value, const std::string& domainName) {
  return updatePersistentDomain(domainName, [&](std::optional<Dictionary>& domain) {
    if (!domain) domain.emplace();
    if (value.isNull())
      domain->erase(key);
    else
      (*domain)[key] = value;
    return true;
  });
}

Value Preferences::appValue(const std::string& key, const std::string& applicationDomain) {
  Value v = value(key, applicationDomain);
  return v.isNull() ? value(key, kGlobalDomain) : v;
}

void Preferences::synchronize() {
  std::lock_guard lock(m_lock);
  m_cache.clear();
  m_written.clear();
}

std::string Preferences::lastError() const {
  std::lock_guard lock(m_lock);
  return m_lastError;
}

}  // namespace foundation
