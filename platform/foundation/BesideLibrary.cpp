#include "platform/foundation/BesideLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace foundation {

void* openLibraryBeside(const void* anchor, const char* name) {
  Dl_info self{};
  if (dladdr(anchor, &self) && self.dli_fname) {
    const auto beside = std::filesystem::path(self.dli_fname).parent_path() / name;
    if (void* library = dlopen(beside.c_str(), RTLD_NOW | RTLD_GLOBAL)) return library;
  }
  return dlopen(name, RTLD_NOW | RTLD_GLOBAL);
}

}  // namespace foundation
