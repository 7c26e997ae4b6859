// Loading a library of the suite that lives beside another one (the platform's backends, loaded
// on demand): from the folder of the library that holds `anchor` first (the build tree's lib/, a
// bundle's Frameworks), then by the usual search. Answers the handle, or null with dlerror() set.
#pragma once

namespace foundation {

void* openLibraryBeside(const void* anchor, const char* name);

}  // namespace foundation
