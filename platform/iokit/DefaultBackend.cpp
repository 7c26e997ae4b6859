/*
 * Decides, under one lock, whether the process uses the Linux backend, and remembers the outcome
 * until a process reset. The backend library is loaded only when KAVRO_HOST is unset or empty; its
 * install entry is then called, and its remove entry is kept for the reset hook. An empty
 * g_failure stands for success, so later calls answer from it without trying again.
 */
#include "platform/iokit/DefaultBackend.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/BesideLibrary.h"
#include "platform/foundation/ProcessReset.h"

namespace iokit {

namespace {

// The Linux backend library's entries: install (or write why not into `error`), and let go.
using InstallEntry = int (*)(char* error, size_t size);
using RemoveEntry = void (*)();
constexpr const char* kLinuxBackendLibrary = "liblinux_iokit.so";
constexpr const char* kInstallEntry = "kavroLinuxIOKitInstall";
constexpr const char* kRemoveEntry = "kavroLinuxIOKitRemove";

void* openLinuxBackend() {
  return foundation::openLibraryBeside(reinterpret_cast<const void*>(&installDefaultBackend), kLinuxBackendLibrary);
}

std::mutex g_chooseLock;
bool g_chosen = false;
std::string g_failure;
RemoveEntry g_remove = nullptr;

}  // namespace

bool installDefaultBackend(std::string& error) {
  std::lock_guard<std::mutex> guard(g_chooseLock);
  if (!g_chosen) {
    static std::once_flag hooked;
    // The flag outlives resets, so choosing again after one does not register a second hook.
    std::call_once(hooked, [] {
      // Between tests the backend goes, and the next use chooses again.
      foundation::addResetHook([] {
        RemoveEntry remove = nullptr;
        {
          std::lock_guard<std::mutex> guard(g_chooseLock);
          g_chosen = false;
          g_failure.clear();
          remove = g_remove;
          g_remove = nullptr;
        }
        // Called once the lock is released, so that a removal which comes back to
        // installDefaultBackend does not deadlock.
        if (remove) remove();
      });
    });
    g_chosen = true;
    const char* host = std::getenv("KAVRO_HOST");
    if (!host || !*host) {
      void* library = openLinuxBackend();
      auto install = library ? reinterpret_cast<InstallEntry>(dlsym(library, kInstallEntry)) : nullptr;
      char reason[1024] = "";
      if (!install) {
        g_failure = std::string("the HID backend cannot be loaded: ") + (library ? kInstallEntry : dlerror());
      } else if (install(reason, sizeof reason) != 0) {
        g_failure = reason;
      } else {
        g_remove = reinterpret_cast<RemoveEntry>(dlsym(library, kRemoveEntry));
      }
    }
  }
  error = g_failure;
  return g_failure.empty();
}

void installDefaultBackendOnFirstUse() {
  static std::atomic<bool> said{false};
  std::string error;
  // The exchange is reached only after a failure, so a success does not use up the one message.
  // The reset hook leaves the flag alone: a failure after a reset is not printed again.
  if (installDefaultBackend(error) || said.exchange(true)) return;
  std::fprintf(stderr, "HID devices: %s\n", error.c_str());
}

}  // namespace iokit
