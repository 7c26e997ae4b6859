#include "fuzz/support/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

void endInput() {
  foundation::resetProcessState();
  const std::filesystem::path root = home();
  if (root.empty() || root == "/") return;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  makeHomeFolders(root);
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
