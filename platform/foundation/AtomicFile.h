// Writing a file whole: the bytes go to a temporary file in the same folder, which is flushed and
// then renamed over the target, so a reader sees the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>

namespace foundation {

enum class Replace { Existing, Never };

// Writes `bytes` as the file at `path` (mode 0644), creating missing parent folders. With
// Replace::Never a file already at `path` stays and the write fails. False with the reason in
// *error; the old file is then untouched and no temporary file is left. Something other than a
// regular file at `path` (symbolic links followed) is never replaced: the write fails.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* error = nullptr,
                         Replace replace = Replace::Existing);

}  // namespace foundation
