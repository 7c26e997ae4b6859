// A folder's entries, read from the kernel a batch at a time into a buffer on the stack: no
// directory stream, whose 32 KB buffer is allocated and freed on every listing (folders read
// often, such as the autostart folder read by every login item call, feel that).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string_view>

namespace foundation {

// Calls each(name, type) for every entry of the open folder `folder` from where its reading
// stands, "." and ".." left out; `type` is the entry's d_type (DT_UNKNOWN where the file system
// does not tell). `name` ends with a NUL (name.data() is a C string) and lasts for the call only.
// False when reading failed part way (errno tells why).
template <class Each>
bool forEachFolderEntry(int folder, Each&& each) {
  alignas(dirent64) char buffer[2048];
  for (;;) {
    const ssize_t n = ::getdents64(folder, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") each(name, entry->d_type);
    }
  }
}

}  // namespace foundation
