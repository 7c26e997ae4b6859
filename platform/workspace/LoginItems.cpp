#include "platform/workspace/LoginItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FolderEntries.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"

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

// The keys an entry of ours is read by, in the order desktopEntryValues answers them.
enum EntryKey { kPath, kHidden, kHide, kEntryKeys };
constexpr std::string_view kEntryKeyNames[kEntryKeys] = {LoginItems::kPathKey, "Hidden", LoginItems::kHideKey};

// The values of those keys in the "[Desktop Entry]" group of an entry file's text (nullopt: not
// there). A repeated key counts by its first value; only the values asked for are unescaped.
std::array<std::optional<std::string>, kEntryKeys> desktopEntryValues(std::string_view text) {
  std::array<std::optional<std::string>, kEntryKeys> values;
  bool inGroup = false;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == kGroup;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inGroup || equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    for (int k = 0; k < kEntryKeys; ++k) {
      if (key != kEntryKeyNames[k] || values[k]) continue;
      size_t start = equals + 1;
      while (start < line.size() && line[start] == ' ') ++start;
      values[k] = unescapeValue(std::string(line.substr(start)));
    }
  }
  return values;
}

// The whole text of the entry file `name` in the open folder `folder`: nullopt unless it is a
// regular file (after symbolic links) of at most kLargestEntry bytes that can be read.
std::optional<std::string> readEntryFile(int folder, const char* name) {
  std::string text;
  // A read that fails part way ends the text there, as a stream's reading does.
  const foundation::FileRead read = foundation::readRegularFileAt(folder, name, kLargestEntry, text);
  if (read != foundation::FileRead::Read && read != foundation::FileRead::Failed) return std::nullopt;
  return text;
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
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    if (errno == ENOENT) return entries;
    return std::nullopt;
  }
  foundation::forEachFolderEntry(dir, [&](std::string_view name, unsigned char) {
    // A name with something before ".desktop" (".desktop" alone has no extension).
    constexpr std::string_view kExtension = ".desktop";
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) return;
    const auto text = readEntryFile(dir, name.data());
    if (!text) return;
    auto values = desktopEntryValues(*text);
    if (!values[kPath] || values[kPath]->empty()) return;
    entries.push_back({folder / name, {std::move(*values[kPath]), values[kHide] == "true"}, values[kHidden] == "true"});
  });
  ::close(dir);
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
