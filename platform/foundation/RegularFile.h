// Files that must be plain files: settings, preference domains, desktop entries. Whatever else the
// user (or another program) left at such a path — a pipe, a device or a link to one, a folder — is
// refused without being waited on or read: opening a pipe that has no writer would hold the
// program up for good, and reading a device such as /dev/zero never ends. Reads are bounded, so a
// huge file cannot take the program's memory either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace foundation {

enum class FileRead {
  Read,        // the whole file
  Missing,     // nothing at the path (or a link to nothing)
  NotRegular,  // a folder, pipe, device or socket (symbolic links followed): nothing was read
  TooLarge,    // more than the bound: the bytes hold its beginning, as much as the bound
  Failed,      // opening or reading failed (errno in *error); the bytes hold what was read
};

// Reads the file at `path` (symbolic links followed) into `bytes`, at most `limit` bytes, when it
// is a regular file. The open never waits.
FileRead readRegularFile(const std::filesystem::path& path, size_t limit, std::string& bytes, int* error = nullptr);
// The same for the entry `name` of the open folder `folder` (AT_FDCWD: the working folder).
FileRead readRegularFileAt(int folder, const char* name, size_t limit, std::string& bytes, int* error = nullptr);

// What a result other than Read means, for a log line or an error text ("not a regular file",
// "larger than 1048576 bytes", the system's words for the error).
std::string describeFileRead(FileRead result, int error, size_t limit);

// Opens the file at `path` with `flags` (O_CREAT among them creates it, with `mode`) when it is, or
// becomes, a regular file; never waits. The descriptor, or -1 with errno set (EISDIR for a folder,
// ENXIO for a pipe, a device or a socket), in which case nothing at the path was changed.
int openRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0644);

// Whether something that is not a regular file stands at `path` (symbolic links followed): a file
// written there would replace what the user put in its place, so it is left alone.
bool holdsNonRegularFile(const std::filesystem::path& path);

}  // namespace foundation
