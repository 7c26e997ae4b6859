#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/RegularFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation {

namespace {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* error,
                         Replace replace) {
  // What stands in the file's place and is not a regular file (a pipe, a device or a link to one,
  // a folder) is the user's: the rename would put the new file over it.
  if (holdsNonRegularFile(path)) {
    setError(error, path.string() + ": not a regular file, left as it is");
    return false;
  }
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      setError(error, path.parent_path().string() + ": " + ec.message());
      return false;
    }
  }
  std::string temp = path.string() + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    setError(error, temp + ": " + std::strerror(errno));
    return false;
  }
  // mkstemp makes the file 0600; these are ordinary files of the user.
  fchmod(fd, 0644);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok) {
    // Without replacing, the file is put in place with a new name only (another program's file
    // that appeared meanwhile stays).
    const int renamed = replace == Replace::Never
                            ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE)
                            : std::rename(temp.c_str(), path.c_str());
    if (renamed != 0) {
      ok = false;
      savedErrno = errno;
    }
  }
  if (!ok) {
    ::unlink(temp.c_str());
    setError(error, path.string() + ": " + std::strerror(savedErrno));
    return false;
  }
  // The rename itself reaches the disk with its folder.
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace foundation
