#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <sys/stat.h>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

namespace fs = std::filesystem;

namespace foundation {

namespace {
const char* const kEnglish = "en";
}

struct Bundle::State {
  fs::path path;
  bool isAppBundle = false;  // <Name>.app with Contents/, as opposed to a bare folder
  fs::path resources;        // the resource folder
  std::once_flag infoLoaded;
  Value info;
  std::mutex tablesLock;
  std::map<std::pair<std::string, std::string>, StringsFile::Table> tables;  // (language, table)
  // The localization folders, read once the resource folder could be listed: every resource
  // lookup asks for them (a key's tone on each key press), and a bundle's folders stay as
  // installed while it is used.
  std::mutex localizationsLock;
  std::optional<std::vector<std::string>> localizations;
};

Bundle::Bundle(fs::path path) : m_state(std::make_shared<State>()) {
  m_state->path = path.lexically_normal();
  if (m_state->path.has_filename() == false) m_state->path = m_state->path.parent_path();
  m_state->isAppBundle = m_state->path.extension() == ".app";
  m_state->resources = m_state->isAppBundle ? m_state->path / "Contents" / "Resources" : m_state->path;
}

namespace {
const Bundle* g_mainOverride = nullptr;
// Every bundle made the main one: never destroyed, like the main bundle itself, since callers
// keep the reference main() gave them; kept here so they stay reachable once replaced or reset.
std::vector<std::unique_ptr<const Bundle>>& mainBundlesMade() {
  static auto* made = new std::vector<std::unique_ptr<const Bundle>>;
  return *made;
}
}  // namespace

void Bundle::setMain(const Bundle& bundle) {
  static std::once_flag hooked;
  std::call_once(hooked, [] { addResetHook([] { g_mainOverride = nullptr; }); });
  mainBundlesMade().push_back(std::make_unique<const Bundle>(bundle));
  g_mainOverride = mainBundlesMade().back().get();
}

const Bundle& Bundle::main() {
  if (g_mainOverride) return *g_mainOverride;
  static const Bundle* instance = [] {
    const fs::path exe = Paths::executablePath();
    const fs::path macos = exe.parent_path();
    const fs::path contents = macos.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
        contents.parent_path().extension() == ".app")
      return new Bundle(contents.parent_path());
    return new Bundle(macos);
  }();
  return *instance;
}

const fs::path& Bundle::bundlePath() const { return m_state->path; }

bool Bundle::exists() const {
  std::error_code ec;
  return fs::is_directory(m_state->path, ec);
}

const Dictionary& Bundle::infoDictionary() const {
  std::call_once(m_state->infoLoaded, [this] {
    if (!m_state->isAppBundle) return;
    auto info = PropertyList::read(m_state->path / "Contents" / "Info.plist");
    if (info && info->isDictionary()) m_state->info = std::move(*info);
  });
  return m_state->info.dictionaryValue();
}

const Value& Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  infoDictionary();
  return m_state->info[key];
}

std::string Bundle::bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue(); }

fs::path Bundle::resourcePath() const { return m_state->resources; }

fs::path Bundle::frameworksPath() const {
  return m_state->isAppBundle ? m_state->path / "Contents" / "Frameworks" : m_state->path;
}

fs::path Bundle::executablePath() const {
  std::string name = objectForInfoDictionaryKey("CFBundleExecutable").stringValue();
  if (name.empty()) name = m_state->path.stem().string();
  return m_state->isAppBundle ? m_state->path / "Contents" / "MacOS" / name : m_state->path / name;
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                const std::string& subdirectory) const {
  const std::string file = type.empty() ? name : name + "." + type;
  if (file.empty()) return std::nullopt;
  // Names come from code and bundle data; still, never let one step out of the bundle: the name
  // stays below every folder looked in (the localization folders are names the resource folder
  // lists). A name that ends in a folder ("x/", ".") names no file. Looked up on every key press
  // (its tone): a plain file name is taken as it is, and the candidates are tried as text.
  std::string relative = subdirectory.empty() ? file : subdirectory + "/" + file;
  if (relative.find('/') != std::string::npos || relative == "." || relative == "..") {
    const fs::path normal = fs::path(relative).lexically_normal();
    if (normal.has_root_path() || !normal.has_filename() || normal == "." || *normal.begin() == "..")
      return std::nullopt;
    relative = normal.native();
  }
  const std::string& resources = m_state->resources.native();
  auto in = [&](const std::string& folder) -> std::optional<fs::path> {
    const std::string candidate = folder + "/" + relative;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return fs::path(candidate);
    return std::nullopt;
  };
  if (auto found = in(resources)) return found;
  const std::string preferred = preferredLocalization();
  if (!preferred.empty())
    if (auto found = in(resources + "/" + preferred + ".lproj")) return found;
  if (preferred != kEnglish) return in(resources + "/" + kEnglish + ".lproj");
  return std::nullopt;
}

std::optional<fs::path> Bundle::writablePathForResource(const std::string& name, const std::string& type) const {
  auto bundled = pathForResource(name, type);
  if (!bundled) return std::nullopt;
  return Paths::writableResource(*bundled);
}

std::vector<std::string> Bundle::localizations() const {
  std::lock_guard lock(m_state->localizationsLock);
  if (m_state->localizations) return *m_state->localizations;
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(resourcePath(), ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".lproj" && it->is_directory()) found.push_back(it->path().stem().string());
  std::sort(found.begin(), found.end());
  // A folder that could not be listed (not there yet) is looked at again next time.
  if (!ec) m_state->localizations = found;
  return found;
}

std::string Bundle::preferredLocalization() const {
  const auto available = localizations();
  auto has = [&](const std::string& l) { return std::find(available.begin(), available.end(), l) != available.end(); };
  for (const std::string& language : preferredLanguages()) {
    if (has(language)) return language;
    if (const std::string shipped = shippedLanguageFor(language); has(shipped)) return shipped;
  }
  if (has(kEnglish) || available.empty()) return kEnglish;
  return available.front();
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& table) const {
  const std::string tableName = table.empty() ? "Localizable" : table;
  const std::string preferred = preferredLocalization();
  std::lock_guard lock(m_state->tablesLock);
  for (const std::string& language : {preferred, std::string(kEnglish)}) {
    auto [it, inserted] = m_state->tables.try_emplace({language, tableName});
    if (inserted) {
      const fs::path file = resourcePath() / (language + ".lproj") / (tableName + ".strings");
      if (auto parsed = StringsFile::read(file)) it->second = std::move(*parsed);
    }
    auto entry = it->second.find(key);
    if (entry != it->second.end()) return entry->second;
  }
  return value.empty() ? key : value;
}

}  // namespace foundation
