#include "fuzz/support/FuzzTarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/foundation/FolderEntries.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/scripting/Scripting.h"
#include "tests/support/TestEnvironment.h"

namespace kavro::fuzz {

namespace {

// The sub-folders a home starts with (as the tests' temporary homes have them).
void makeHomeFolders(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "config");
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "root" / "Applications");
}

// The folders a home starts with, by what they keep: the home its three, "root" its "Applications";
// HomeAsIs keeps the home's three with all they hold.
enum class Keeps { Home, HomeAsIs, Root, Nothing };

bool startsHome(std::string_view name) { return name == "config" || name == "data" || name == "root"; }

// Empties the open folder `dir`, keeping the sub-folders that the home starts with (emptied too);
// how many of those it kept. Works on the folder's descriptor, with no path objects: an input
// leaves a few files, and this runs after every input.
int emptyFolder(int dir, Keeps keeps) {
  int kept = 0;
  for (bool removed = true; removed;) {
    // Read again from the start after a pass that removed something: a folder read while its
    // entries go may skip some.
    removed = false;
    kept = 0;
    ::lseek(dir, 0, SEEK_SET);
    foundation::forEachFolderEntry(dir, [&](std::string_view name, unsigned char type) {
      bool folder = type == DT_DIR;
      if (type == DT_UNKNOWN) {
        struct stat about {};
        folder = ::fstatat(dir, name.data(), &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(about.st_mode);
      }
      if (!folder) {
        removed |= ::unlinkat(dir, name.data(), 0) == 0;
        return;
      }
      if (keeps == Keeps::HomeAsIs && startsHome(name)) {
        ++kept;
        return;
      }
      const int sub = ::openat(dir, name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return;
      const Keeps below = keeps == Keeps::Home && name == "root" ? Keeps::Root : Keeps::Nothing;
      const int keptBelow = emptyFolder(sub, below);
      ::close(sub);
      const bool keep = keeps == Keeps::Home ? name == "config" || name == "data" || (name == "root" && keptBelow == 1)
                                             : keeps == Keeps::Root && name == "Applications";
      if (keep) {
        ++kept;
        return;
      }
      removed |= ::unlinkat(dir, name.data(), AT_REMOVEDIR) == 0;
    });
  }
  return kept;
}

}  // namespace

void initializeProcess() {
  // The home lies in memory where the machine has it: the programs write their preferences and
  // settings with fsync, which on a disk waits for it, a large part of a run.
  std::error_code ignored;
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ignored)) setenv("TMPDIR", "/dev/shm", 1);
  // Lives as long as the process; its destructor removes the folder at exit.
  static auto* environment = new kavro::test::TestEnvironment();
  std::atexit([] { delete environment; });
  kavro::test::TestEnvironment::hideSurroundingBus();
  // Our programs only run fixed script texts: a text the stand-in does not know means outside
  // input reached a script. That is a finding.
  scripting::setUnknownScriptHandler([](const std::string& source) {
    std::fprintf(stderr, "a script text the scripting stand-in does not know:\n%s\n", source.c_str());
    std::abort();
  });
}

std::string home() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

namespace {

// Empties the home, keeping its starting folders as `keeps` says; any of them that went is made again.
void emptyHome(Keeps keeps) {
  const std::filesystem::path root = home();
  if (root.empty() || root == "/") return;
  const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int kept = dir < 0 ? 0 : emptyFolder(dir, keeps);
  if (dir >= 0) ::close(dir);
  if (kept != 3) makeHomeFolders(root);
}

}  // namespace

void endInput() {
  foundation::resetProcessState();
  // What the input left goes; the folders a home starts with stay (emptied).
  emptyHome(Keeps::Home);
}

void removeFromHome() { emptyHome(Keeps::HomeAsIs); }

namespace {

// The threads of this process (its task folder has a link for each, and two more); -1 unknown.
long threadCount() {
  struct stat about {};
  return ::stat("/proc/self/task", &about) == 0 ? long(about.st_nlink) - 2 : -1;
}

}  // namespace

void awaitThreadsAtRest() {
  static long atRest = -1;
  long now = threadCount();
  if (atRest >= 0 && now > atRest) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int look = 0; now > atRest && std::chrono::steady_clock::now() < giveUp; ++look) {
      // The leaving thread usually needs only the processor: yield it, then nap if that is not enough.
      if (look < 100) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(50));
      now = threadCount();
    }
  }
  atRest = now;
}

namespace {
std::vector<std::function<void()>>& replayEndWork() {
  static std::vector<std::function<void()>> work;
  return work;
}
}  // namespace

void atReplayEnd(std::function<void()> work) { replayEndWork().push_back(std::move(work)); }

void runReplayEnd() {
  auto work = std::move(replayEndWork());
  replayEndWork().clear();
  for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
}

std::vector<std::string> lines(const uint8_t* data, size_t size) {
  std::vector<std::string> out;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  while (start < size) {
    const auto* end = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
    const size_t length = end ? size_t(end - text) - start : size - start;
    out.emplace_back(text + start, length);
    start += length + 1;
  }
  return out;
}

std::vector<uint8_t> ByteReader::bytes(size_t n) {
  const size_t take = std::min(n, remaining());
  std::vector<uint8_t> out(m_data + m_at, m_data + m_at + take);
  m_at += take;
  return out;
}

std::string ByteReader::rest() {
  std::string out(reinterpret_cast<const char*>(m_data) + std::min(m_at, m_size), remaining());
  m_at = m_size;
  return out;
}

}  // namespace kavro::fuzz
