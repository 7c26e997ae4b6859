/*
 * Locates the program's bundle and the resources in it, and starts helper programs directly,
 * without a shell. Resource lookups start from mainBundlePath(), where a path set by
 * setMainBundlePath() wins over the detected bundle. runApplet() resolves an applet folder through
 * such a lookup, then passes an argument vector to spawn(), as openWebAddress() does with its
 * address. The override and the spawner are shared state guarded by g_lock, which is held just
 * long enough to read or replace them.
 */
#include "recorder/app/recGlue.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Thread.h"

extern char** environ;

namespace recorder {

namespace fs = std::filesystem;

namespace {

std::mutex g_lock;
std::string g_bundleOverride;
processSpawner g_spawner;

// argv must hold at least the program name, because args[0] is what gets looked up on the PATH. A
// result of 0 means that the child was started; its later exit status is collected by the reaper
// and dropped.
int32_t spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, so argv must stay unchanged until the spawn call
  // returns.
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
    // An empty override counts as none, so setting "" goes back to the detected bundle.
    if (!g_bundleOverride.empty()) return g_bundleOverride;
  }
  const foundation::Bundle& bundle = foundation::Bundle::main();
  return bundle.exists() ? bundle.bundlePath().string() : std::string();
}

std::string stFindResourceFile(const std::string& name, const std::string& extension) {
  const std::string bundlePath = mainBundlePath();
  // A name must stay inside the bundle's resources.
  if (bundlePath.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      extension.find('/') != std::string::npos)
    return {};
  const foundation::Bundle bundle{fs::path(bundlePath)};
  // The settings file is the one resource the recorder writes: the user's own copy answers.
  const auto path = name == "TovaCAP" && extension == "rc" ? bundle.writablePathForResource(name, extension)
                                                           : bundle.pathForResource(name, extension);
  if (path) return path->string();
  // Applets are folders, which the bundle's file lookup passes over.
  const fs::path folder = bundle.resourcePath() / (extension.empty() ? name : name + "." + extension);
  // With an error_code, a missing folder gives false here instead of an exception.
  std::error_code ec;
  return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

std::string getUserLanguage() {
  const std::vector<std::string> languages = foundation::preferredLanguages();
  return languages.empty() ? std::string() : languages.front();
}

void setProcessSpawner(processSpawner spawner) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_spawner = std::move(spawner);
}

namespace {

int32_t spawn(const std::vector<std::string>& argv) {
  processSpawner spawner;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Copied out so that the spawner runs without the lock: one that called back into
    // setProcessSpawner() or mainBundlePath() would otherwise block on the same mutex.
    spawner = g_spawner;
  }
  return spawner ? spawner(argv) : spawnDetached(argv);
}

}  // namespace

int32_t runApplet(const std::string& applet) {
  const std::string path = stFindResourceFile(applet, "app");
  if (path.empty()) return -1;
  return spawn({"osascript", path + "/"});
}

int32_t openWebAddress(const std::string& address) {
  if (address.empty()) return -1;
  return spawn({"xdg-open", address});
}

}  // namespace recorder
