#include "recorder/app/recGlue.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/Thread.h"

extern char** environ;

namespace recorder {

namespace fs = std::filesystem;

namespace {

std::mutex g_lock;
std::string g_bundleOverride;
processSpawner g_spawner;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

int32_t spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  // Not waited for by the caller; reaped here so it leaves no zombie.
  foundation::Thread::detachNew([pid] { ::waitpid(pid, nullptr, 0); }, "applet-reaper");
  return 0;
}

}  // namespace

void setMainBundlePath(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_bundleOverride = path;
}

std::string mainBundlePath() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_bundleOverride.empty()) return g_bundleOverride;
  }
  // <bundle>.app/Contents/MacOS/<executable>
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path bundle = exe.parent_path().parent_path().parent_path();
  return bundle.extension() == ".app" ? bundle.string() : std::string();
}

std::string userResourcePath(const std::string& fileName) {
  // Kept in one place until the suite's path map takes it over.
  const std::string config = envOr("XDG_CONFIG_HOME", envOr("HOME", "") + "/.config");
  return config + "/kavro/tovaCAP/" + fileName;
}

std::string stFindResourceFile(const std::string& name, const std::string& extension) {
  const std::string bundle = mainBundlePath();
  if (bundle.empty() || name.empty()) return {};
  const std::string fileName = extension.empty() ? name : name + "." + extension;
  // A name must stay inside the bundle's resources.
  if (fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") return {};
  const fs::path shipped = fs::path(bundle) / "Contents" / "Resources" / fileName;
  std::error_code ec;
  if (!fs::exists(shipped, ec)) return {};
  if (name != "TovaCAP" || extension != "rc") return shipped.string();

  const fs::path copy = userResourcePath(fileName);
  if (!fs::exists(copy, ec)) {
    fs::create_directories(copy.parent_path(), ec);
    fs::copy_file(shipped, copy, fs::copy_options::skip_existing, ec);
    if (ec) return {};
  }
  return copy.string();
}

std::string getUserLanguage() {
  // The system's preferred language, from the locale variables in their order of precedence.
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = envOr(var, "");
    if (value.empty()) continue;
    value = value.substr(0, value.find(':'));  // LANGUAGE lists several
    if (value.rfind("zh_TW", 0) == 0 || value.rfind("zh_HK", 0) == 0 || value.rfind("zh_Hant", 0) == 0 ||
        value.rfind("zh-Hant", 0) == 0)
      return "zh-Hant";
    return "en";
  }
  return "en";
}

void setProcessSpawner(processSpawner spawner) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_spawner = std::move(spawner);
}

int32_t runApplet(const std::string& applet) {
  const std::string path = stFindResourceFile(applet, "app");
  if (path.empty()) return -1;
  processSpawner spawner;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    spawner = g_spawner;
  }
  const std::vector<std::string> argv{"osascript", path + "/"};
  return spawner ? spawner(argv) : spawnDetached(argv);
}

}  // namespace recorder
