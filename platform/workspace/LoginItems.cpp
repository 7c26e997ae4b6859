#include "platform/workspace/LoginItems.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGroup = "[Desktop Entry]";
// A program of ours never makes more copies of itself than this; the search for a free entry name
// ends there.
constexpr int kMostCopies = 100;
// An entry of ours is a few hundred bytes; anything far larger is not read.
constexpr std::uintmax_t kLargestEntry = 64 * 1024;

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A string value as desktop entry files write it: \s for a leading space, \n \t \r
// and \\ for their characters.
std::string escapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string unescapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char c = text[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\', out += c; break;  // not a known escape: kept as it is
    }
  }
  return out;
}

// The keys of the "[Desktop Entry]" group of an entry file's text.
std::map<std::string, std::string> desktopEntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  bool inGroup = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == kGroup;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    keys.emplace(key, unescapeValue(line.substr(start)));  // the first of a repeated key counts
  }
  return keys;
}

struct Entry {
  fs::path file;
  LoginItems::Item item;
  bool deleted = false;  // marked Hidden=true by the desktop: no item
};

// The entries of ours in the autostart folder; nullopt when the folder exists but cannot be read
// (nothing may then be written: what is there is unknown).
std::optional<std::vector<Entry>> readEntries() {
  std::vector<Entry> entries;
  const fs::path folder = foundation::Paths::autostartDirectory();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return entries;
    return std::nullopt;
  }
  for (const fs::directory_entry& file : it) {
    if (file.path().extension() != ".desktop" || !file.is_regular_file(ec) || file.file_size(ec) > kLargestEntry)
      continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) continue;
    const auto keys = desktopEntryKeys(text.str());
    const auto path = keys.find(LoginItems::kPathKey);
    if (path == keys.end() || path->second.empty()) continue;
    const auto hidden = keys.find("Hidden");
    const auto hide = keys.find(LoginItems::kHideKey);
    entries.push_back({file.path(), {path->second, hide != keys.end() && hide->second == "true"},
                       hidden != keys.end() && hidden->second == "true"});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.item.path != b.item.path ? a.item.path < b.item.path : a.file < b.file;
  });
  return entries;
}

// Removes the files of the entries whose path `matches`; false when none did.
template <class Matches>
bool removeEntries(Matches matches) {
  bool removed = false;
  for (const Entry& entry : readEntries().value_or(std::vector<Entry>{})) {
    std::error_code ec;
    if (matches(entry.item.path) && fs::remove(entry.file, ec)) removed = true;
  }
  return removed;
}

template <class Matches>
bool anyItem(Matches matches) {
  const auto items = LoginItems::list();
  return std::any_of(items.begin(), items.end(), [&](const LoginItems::Item& item) { return matches(item.path); });
}

}  // namespace

std::vector<LoginItems::Item> LoginItems::list() {
  std::vector<Item> items;
  for (const Entry& entry : readEntries().value_or(std::vector<Entry>{}))
    if (!entry.deleted) items.push_back(entry.item);
  return items;
}

std::string LoginItems::entryFileName(const std::string& name, int copy) {
  std::string file;
  for (const unsigned char c : name) {
    if (c >= 'A' && c <= 'Z')
      file += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
      file += char(c);
    else
      file += '-';
  }
  if (file.empty() || file == "." || file == "..") file = "application";
  if (copy > 1) file += "-" + std::to_string(copy);
  return file + ".desktop";
}

std::string LoginItems::execValue(const fs::path& program) {
  // An argument holding a reserved character goes between double quotes, inside which " ` $
  // and \ take a backslash; a % of the text is written %% (a lone % starts a field code).
  const std::string text = program.string();
  const bool quote = text.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string argument = quote ? "\"" : "";
  for (const char c : text) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
    if (c == '%') argument += '%';
  }
  if (quote) argument += '"';
  return escapeValue(argument);
}

bool LoginItems::add(const std::string& path, bool hide) {
  const auto entries = readEntries();
  if (!entries) return false;
  // An entry of this path that the desktop marked deleted is written anew in its place.
  std::optional<fs::path> deleted;
  for (const Entry& entry : *entries) {
    if (withoutTrailingSlash(entry.item.path) != withoutTrailingSlash(path)) continue;
    if (!entry.deleted) return true;
    deleted = entry.file;
  }
  const std::string name = nameOfPath(path);
  fs::path program;
  try {
    program = foundation::Paths::map(withoutTrailingSlash(path)) / "Contents" / "MacOS" / name;
  } catch (const foundation::PathError&) {
    return false;  // no place on this system: nothing could be started
  }
  const std::string text = std::string(kGroup) + "\nType=Application\nName=" + escapeValue(name) +
                           "\nExec=" + execValue(program) + "\n" + kPathKey + "=" + escapeValue(path) + "\n" +
                           kHideKey + "=" + (hide ? "true" : "false") + "\n";
  // The program's own name first; a name that is taken (another copy of the program, or a file
  // that is not ours) stays as it is.
  if (deleted) return foundation::writeFileAtomically(*deleted, text);
  const fs::path folder = foundation::Paths::autostartDirectory();
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    const fs::path file = folder / entryFileName(name, copy);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) continue;
    if (foundation::writeFileAtomically(file, text, nullptr, foundation::Replace::Never)) return true;
    // Only a file that appeared meanwhile sends the entry to the next name.
    if (!fs::exists(fs::symlink_status(file, ec))) return false;
  }
  return false;
}

bool LoginItems::remove(const std::string& path) {
  return removeEntries([&](const std::string& item) { return withoutTrailingSlash(item) == withoutTrailingSlash(path); });
}

bool LoginItems::containsName(const std::string& name) {
  return anyItem([&](const std::string& path) { return path.find(name) != std::string::npos; });
}

std::string LoginItems::lastComponent(const std::string& path) {
  std::string name = withoutTrailingSlash(path);
  if (const size_t slash = name.rfind('/'); slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
  return name;
}

std::string LoginItems::nameOfPath(const std::string& path) {
  std::string name = lastComponent(path);
  const std::string app = ".app";
  if (name.size() > app.size() && name.compare(name.size() - app.size(), app.size(), app) == 0)
    name.erase(name.size() - app.size());
  return name;
}

bool LoginItems::existsWithName(const std::string& name) {
  return anyItem([&](const std::string& path) { return nameOfPath(path) == name; });
}

bool LoginItems::removeWithName(const std::string& name) {
  return removeEntries([&](const std::string& path) { return nameOfPath(path) == name; });
}

bool LoginItems::existsWithLastComponent(const std::string& component) {
  return anyItem([&](const std::string& path) { return lastComponent(path) == component; });
}

bool LoginItems::removeWithLastComponent(const std::string& component) {
  return removeEntries([&](const std::string& path) { return lastComponent(path) == component; });
}

}  // namespace workspace
