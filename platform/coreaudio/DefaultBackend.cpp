// The one place where a process gets its audio backend when it installed none itself (a program
// at start, or the playback library called from an outside program that set nothing up): the
// simulated host described by KAVRO_HOST when it is set, else (no audio backend of the machine
// exists yet) the simulated host's built-in devices, said once on standard error. The simulated
// host lives in a library of its own beside this one, loaded here on demand.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/coreaudio/DefaultBackend.h"
#include "platform/foundation/BesideLibrary.h"
#include "platform/foundation/ProcessReset.h"

namespace coreaudio {

namespace {

// The simulated host library's entry: installs the host, or writes why it cannot into `error`.
using InstallEntry = int (*)(char* error, size_t size);
constexpr const char* kSimulatedHostLibrary = "libsim_audio.so";
constexpr const char* kSimulatedHostEntry = "kavroSimAudioInstall";

void* openSimulatedHost() {
  return foundation::openLibraryBeside(reinterpret_cast<const void*>(&installDefaultBackend), kSimulatedHostLibrary);
}

std::mutex g_chooseLock;
bool g_tried = false;  // the choice is made once per process (and again after a test's reset)
std::string g_failure;
bool g_failureSaid = false;

}  // namespace

bool installDefaultBackend(std::string& error) {
  std::lock_guard<std::mutex> guard(g_chooseLock);
  if (!g_tried) {
    static std::once_flag hooked;
    std::call_once(hooked, [] {
      foundation::addResetHook([] {
        std::lock_guard<std::mutex> guard(g_chooseLock);
        g_tried = false;
        g_failure.clear();
        g_failureSaid = false;
      });
    });
    g_tried = true;
    if (!installedBackend(false)) {
      const char* host = std::getenv("KAVRO_HOST");
      if (!host || !*host)
        std::fprintf(stderr, "audio: no audio backend on this machine; using the simulated host's built-in devices\n");
      void* library = openSimulatedHost();
      auto entry = library ? reinterpret_cast<InstallEntry>(dlsym(library, kSimulatedHostEntry)) : nullptr;
      char reason[1024] = "";
      if (!entry) {
        g_failure = std::string("the simulated host cannot be loaded: ") + (library ? kSimulatedHostEntry : dlerror());
      } else if (entry(reason, sizeof reason) != 0) {
        g_failure = reason;
      }
    }
  }
  error = g_failure;
  return installedBackend(false) != nullptr;
}

void installDefaultBackendOnFirstUse() {
  std::string error;
  if (installDefaultBackend(error)) return;
  std::lock_guard<std::mutex> guard(g_chooseLock);
  if (g_failureSaid || error.empty()) return;
  g_failureSaid = true;
  std::fprintf(stderr, "audio: %s\n", error.c_str());
}

}  // namespace coreaudio
