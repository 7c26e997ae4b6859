#include "platform/foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace foundation {

namespace {

// The error a path that is not a regular file gives.
int notRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

// Opens the entry when it is a regular file. What stands there is looked at before it is opened,
// so a device is not even opened (opening one can act: a terminal, a tape); the open itself never
// waits (a pipe put there meanwhile), and the descriptor is checked again. -1 with errno set.
int openRegular(int folder, const char* name, int flags, mode_t mode) {
  struct stat about {};
  if (::fstatat(folder, name, &about, 0) == 0 && !S_ISREG(about.st_mode)) {
    errno = notRegularError(about.st_mode);
    return -1;
  }
  const int fd = ::openat(folder, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    const int error = notRegularError(about.st_mode);
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

FileRead readRegularFileAt(int folder, const char* name, size_t limit, std::string& bytes, int* error) {
  bytes.clear();
  const int fd = openRegular(folder, name, O_RDONLY, 0);
  if (fd < 0) {
    const int reason = errno;
    if (error) *error = reason;
    if (reason == ENOENT) return FileRead::Missing;
    return reason == EISDIR || reason == ENXIO ? FileRead::NotRegular : FileRead::Failed;
  }
  // Room for the file as it stands, and one byte more, which tells a file that grew past the bound.
  struct stat about {};
  const size_t size = ::fstat(fd, &about) == 0 && about.st_size > 0 ? size_t(about.st_size) : 0;
  const size_t want = limit == SIZE_MAX ? limit : limit + 1;
  bytes.resize(std::min(size + 1, want));
  size_t length = 0;
  int failure = 0;
  while (length < want) {
    if (length == bytes.size()) bytes.resize(std::min(want, bytes.size() + std::max<size_t>(4096, bytes.size() / 2)));
    const ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    length += size_t(n);
  }
  ::close(fd);
  bytes.resize(std::min(length, limit));
  if (error) *error = failure;
  if (failure != 0) return FileRead::Failed;
  return length > limit ? FileRead::TooLarge : FileRead::Read;
}

FileRead readRegularFile(const std::filesystem::path& path, size_t limit, std::string& bytes, int* error) {
  return readRegularFileAt(AT_FDCWD, path.c_str(), limit, bytes, error);
}

std::string describeFileRead(FileRead result, int error, size_t limit) {
  switch (result) {
    case FileRead::Read: return "read";
    case FileRead::Missing: return std::strerror(ENOENT);
    case FileRead::NotRegular: return "not a regular file";
    case FileRead::TooLarge: return "larger than " + std::to_string(limit) + " bytes";
    case FileRead::Failed: break;
  }
  return std::strerror(error);
}

int openRegularFile(const std::filesystem::path& path, int flags, mode_t mode) {
  return openRegular(AT_FDCWD, path.c_str(), flags, mode);
}

bool holdsNonRegularFile(const std::filesystem::path& path) {
  struct stat about {};
  return ::stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode);
}

}  // namespace foundation
