/*
 * Finds message texts through a cache of parsed string tables, one per lproj folder. A table is
 * loaded on its first lookup and kept until recForgetStringTables clears the cache. Both public
 * functions take g_lock, which guards the map.
 */
#include "recorder/app/recStrings.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/foundation/StringsFile.h"
#include "recorder/app/recGlue.h"

namespace recorder {

namespace {

std::mutex g_lock;
std::map<std::string, foundation::StringsFile::Table> g_tables;  // by lproj folder

// The caller must hold g_lock while it uses the returned reference. The empty entry goes in before
// the file is read, so a failed read leaves an empty table and is not repeated.
const foundation::StringsFile::Table& table(const std::string& lproj) {
  auto [it, inserted] = g_tables.try_emplace(lproj);
  if (inserted) {
    const std::string bundle = mainBundlePath();
    if (!bundle.empty()) {
      const auto file = std::filesystem::path(bundle) / "Contents" / "Resources" / (lproj + ".lproj") / "Messages.strings";
      if (auto parsed = foundation::StringsFile::read(file)) it->second = std::move(*parsed);
    }
  }
  return it->second;
}

}  // namespace

std::string recLocalizedString(const std::string& key, const std::string& language, const std::string& argument) {
  std::string text = key;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const char* lproj : {language == "Traditional Chinese" ? "zh-Hant" : "en", "en"}) {
      const auto& t = table(lproj);
      if (auto entry = t.find(key); entry != t.end()) {
        text = entry->second;
        break;
      }
    }
  }
  // Only the first "%@" is replaced; with an empty argument the marker stays in the text.
  if (const auto at = text.find("%@"); at != std::string::npos && !argument.empty()) text.replace(at, 2, argument);
  return text;
}

void recForgetStringTables() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_tables.clear();
}

}  // namespace recorder
