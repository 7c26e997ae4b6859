#include "platform/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace foundation {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::optional<fs::path> Paths::rootForExecutable(const fs::path& exe) {
  const fs::path macos = exe.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  const fs::path applications = bundle.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app" ||
      applications.filename() != "Applications")
    return std::nullopt;
  return applications.parent_path();
}

namespace {

// Joins `relative` below `base` and refuses results that climb out of it.
fs::path below(const fs::path& base, const std::string& relative, const std::string& original) {
  const fs::path result = (base / relative).lexically_normal();
  if (!Paths::isInside(result, base.lexically_normal()))
    throw PathError("path leaves " + base.string() + ": " + original);
  return result;
}

}  // namespace

std::optional<fs::path> Paths::findRoot(std::string* error) {
  const std::string fromEnv = env("KAVRO_ROOT");
  if (!fromEnv.empty()) return fs::absolute(fs::path(fromEnv)).lexically_normal();
  const fs::path exe = executablePath();
  if (auto root = rootForExecutable(exe)) return root;
  if (error)
    *error = "KAVRO_ROOT is not set and the program (" + exe.string() +
             ") does not run from <root>/Applications/<Name>.app/Contents/MacOS";
  return std::nullopt;
}

fs::path Paths::root() {
  std::string error;
  auto found = findRoot(&error);
  if (!found) throw PathError(error);
  return *found;
}

fs::path Paths::home() {
  const std::string fromEnv = env("HOME");
  if (!fromEnv.empty()) return fromEnv;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

namespace {

// `base` with the single relative component `name` below it, as `/` joins them ("/a" and "/a/"
// both give "/a/name"), as text: these paths are made for every preference read and write, and a
// path object splits its text into components every time it is joined.
std::string joined(std::string base, std::string_view name) {
  if (!base.empty() && base.back() != '/') base += '/';
  base += name;
  return base;
}

std::string userConfigBase() {
  // Relative values of XDG_CONFIG_HOME do not count.
  std::string xdg = env("XDG_CONFIG_HOME");
  return !xdg.empty() && xdg.front() == '/' ? xdg : joined(Paths::home().native(), ".config");
}

}  // namespace

fs::path Paths::configDirectory() { return joined(userConfigBase(), "kavro"); }

fs::path Paths::autostartDirectory() { return joined(userConfigBase(), "autostart"); }

fs::path Paths::preferencesFile(const std::string& domain) {
  if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string::npos ||
      domain.find('\0') != std::string::npos)
    throw PathError("not a preference domain name: \"" + domain + "\"");
  return joined(joined(userConfigBase(), "kavro"), domain + ".plist");
}

fs::path Paths::applicationsDirectory() { return root() / "Applications"; }

fs::path Paths::applicationBundle(const std::string& name) {
  return map("/Applications/" + name + ".app");
}

fs::path Paths::map(const std::string& storedPath) {
  if (storedPath == "~" || storedPath.rfind("~/", 0) == 0) {
    const std::string rest = storedPath.size() > 2 ? storedPath.substr(2) : "";
    const std::string prefs = "Library/Preferences/";
    if (rest.rfind(prefs, 0) == 0) {
      const std::string file = rest.substr(prefs.size());
      const std::string suffix = ".plist";
      if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return preferencesFile(file.substr(0, file.size() - suffix.size()));
    }
    return below(home(), rest, storedPath);
  }
  if (!storedPath.empty() && storedPath[0] == '/') return below(root(), storedPath.substr(1), storedPath);
  return storedPath;
}

fs::path Paths::writableResource(const fs::path& bundledFile, std::string* error) {
  const fs::path copy = configDirectory() / bundledFile.filename();
  std::error_code ec;
  if (fs::exists(copy, ec)) return copy;
  fs::create_directories(copy.parent_path(), ec);
  if (!ec) fs::copy_file(bundledFile, copy, fs::copy_options::skip_existing, ec);
  if (ec && error) *error = bundledFile.string() + " -> " + copy.string() + ": " + ec.message();
  return copy;
}

fs::path Paths::executablePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

bool Paths::isInside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace foundation
