// The one place where a process gets its audio backend when it installed none itself (a program
// at start, or the playback library called from an outside program that set nothing up): the
// simulated host described by KAVRO_HOST when it is set; else the machine's PipeWire daemon. When
// no daemon answers, the PipeWire backend is installed all the same, without devices until one
// answers; the programs then see no audio device and tell their user. Each backend lives in a
// library of its own beside this one, loaded here on demand, so that a program links neither.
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

// A backend library's entry: installs the backend, or writes why it cannot into `error`.
using InstallEntry = int (*)(char* error, size_t size);
constexpr const char* kSimulatedHostLibrary = "libsim_audio.so";
constexpr const char* kSimulatedHostEntry = "kavroSimAudioInstall";
constexpr const char* kPipeWireLibrary = "liblinux_audio.so";
constexpr const char* kPipeWireEntry = "kavroPipeWireInstall";

// Loads a backend library (beside this one first) and calls its entry; true when it installed its
// backend, else the reason. An entry may install its backend and still have something to say
// (`said`: no PipeWire daemon answers yet).
bool installFrom(const char* name, const char* entryName, std::string& reason, std::string* said = nullptr) {
  void* library = foundation::openLibraryBeside(reinterpret_cast<const void*>(&installDefaultBackend), name);
  auto entry = library ? reinterpret_cast<InstallEntry>(dlsym(library, entryName)) : nullptr;
  if (!entry) {
    reason = std::string(name) + " cannot be loaded: " + (library ? entryName : dlerror());
    return false;
  }
  char text[1024] = "";
  const int rc = entry(text, sizeof text);
  if (rc == 2 && said) *said = text;
  if (rc == 0 || rc == 2) return true;
  reason = text;
  return false;
}

std::mutex g_chooseLock;
bool g_tried = false;  // the choice is made once per process (and again after a test's reset)
std::string g_failure;
bool g_failureSaid = false;
bool g_noAudioSystem = false;  // no daemon answered when the choice was made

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
        g_noAudioSystem = false;
      });
    });
    g_tried = true;
    if (!installedBackend(false)) {
      const char* host = std::getenv("KAVRO_HOST");
      std::string reason, said;
      if (host && *host) {
        if (!installFrom(kSimulatedHostLibrary, kSimulatedHostEntry, reason)) g_failure = reason;
      } else if (!installFrom(kPipeWireLibrary, kPipeWireEntry, reason, &said)) {
        g_failure = reason;
      } else if (!said.empty()) {
        g_noAudioSystem = true;
        std::fprintf(stderr, "audio: %s; no audio device until it does\n", said.c_str());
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

bool noAudioSystemAnswered() {
  std::lock_guard<std::mutex> guard(g_chooseLock);
  return g_noAudioSystem;
}

}  // namespace coreaudio
