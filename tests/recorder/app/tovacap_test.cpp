// The recorder program itself: it starts, keeps to one instance per user and quits cleanly.
// It needs a display (run the tests under xvfb-run); without one the test is skipped.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/LoginSession.h"
#include "platform/foundation/Paths.h"
#include "recorder/app/recSettings.h"
#include "tests/recorder/support/childLeaks.h"
#include "tests/recorder/support/recorderProcess.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t start(const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Waits for the process to end; its wait status, or -1 after the time-out.
int waitExit(pid_t pid, int timeoutMs) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return -1;
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  close(fd);
  int status = 0;
  if (ready != 1 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// Waits until `file` appears in `dir`.
bool waitForFile(const fs::path& dir, const std::string& file, int timeoutMs) {
  const int fd = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = fs::exists(dir / file);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) == 1) {
      char buf[4096];
      [[maybe_unused]] const ssize_t n = read(fd, buf, sizeof buf);
    }
    found = fs::exists(dir / file);
  }
  close(fd);
  return found;
}

// The instance lock's name: the user's login name and the login session's tag (the test's
// session, which the recorder it starts inherits).
std::string instanceLock() {
  const passwd* pw = getpwuid(getuid());
  return "tovaCAP-" + std::string(pw ? pw->pw_name : "") + "-" + foundation::loginSessionTag();
}

// Whatever the test's outcome, no recorder it started outlives it.
struct reaper {
  std::vector<pid_t> pids;
  ~reaper() {
    for (pid_t pid : pids)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }
};

TEST(tovacapTest, StartsOncePerUserAndQuitsCleanly) {
  reaper started;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  const fs::path home = kavro::test::TestEnvironment::home();
  recorder::test::ignoreToolkitLeaksInChildren();
  const std::string program = std::string(KAVRO_BIN_DIR) + "/tovacap";
  const std::string lock = instanceLock();
  // The simulated host, asked for: the virtual devices and a built-in microphone and output.
  kavro::test::writeFile((home / "host.plist").string(),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Devices</key><array>" +
                             recorder::test::hostDevice(recorder::kVirtualMicName, "KAVROVirtualMicrophone", 2, 2, true) +
                             recorder::test::hostDevice(recorder::kVirtualSpeakerName, "KAVROVirtualSpeaker", 2, 2, true) +
                             recorder::test::builtInDevices() + "</array></dict></plist>");
  setenv("KAVRO_HOST", (home / "host.plist").c_str(), 1);
  struct forgetHost {
    ~forgetHost() { unsetenv("KAVRO_HOST"); }
  } forget;

  const pid_t first = start(program);
  ASSERT_GT(first, 0);
  started.pids.push_back(first);
  // The instance lock is taken once the program is on its way up.
  ASSERT_TRUE(waitForFile(home, lock, 30000)) << "the recorder did not start";

  const pid_t second = start(program);
  ASSERT_GT(second, 0);
  started.pids.push_back(second);
  const int secondStatus = waitExit(second, 30000);
  ASSERT_NE(secondStatus, -1) << "a second recorder kept running";
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  const int firstStatus = waitExit(first, 30000);
  ASSERT_NE(firstStatus, -1) << "the recorder did not quit";
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;

  // The settings were written at exit into the user's copy, with the devices bound at start-up.
  const fs::path settings = foundation::Paths::configDirectory() / "TovaCAP.rc";
  std::ifstream in(settings, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  recorder::recSettings read;
  ASSERT_EQ(recorder::decodeSettings(bytes, read), recorder::kSettingsFieldCount);
  EXPECT_EQ(read.recordDeviceUID, "BuiltInMicrophone");
  EXPECT_EQ(read.playDeviceUID, "BuiltInOutput");
  EXPECT_EQ(read.recordFolder, (home / "Documents" / "KAVRO Audio/").string());
  EXPECT_TRUE(fs::is_directory(read.recordFolder));
}

}  // namespace

namespace {

TEST(tovacapTest, HelpAnswersOneUsageLine) {
  // No display needed: the program answers before it opens one.
  for (const char* option : {"--help", "-h"}) {
    const std::string command =
        "timeout 10 " + std::string(KAVRO_BIN_DIR) + "/tovacap " + option + " 2>&1; echo \"exit $?\"";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    const auto firstLineEnd = out.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos) << option;
    EXPECT_EQ(out.substr(0, 15), "usage: tovacap ") << option;
    EXPECT_EQ(out.substr(firstLineEnd + 1), "exit 0\n") << option;
  }
}

TEST(tovacapTest, ASigtermDuringStartUpQuitsInOrder) {
  reaper started;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
  const fs::path home = kavro::test::TestEnvironment::home();
  recorder::test::ignoreToolkitLeaksInChildren();
  // Only the two virtual devices: start-up has a box to show, which the quit must not wait for.
  std::ofstream(home / "host.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Devices</key><array>"
         "<dict><key>Name</key><string>KAVRO Microphone with tovaCAP</string><key>UID</key><string>mic</string>"
         "<key>InputChannels</key><array><integer>2</integer></array><key>OutputChannels</key><array><integer>2"
         "</integer></array></dict><dict><key>Name</key><string>KAVRO Speaker with tovaCAP</string><key>UID</key>"
         "<string>spk</string><key>InputChannels</key><array><integer>2</integer></array><key>OutputChannels</key>"
         "<array><integer>2</integer></array></dict></array></dict></plist>";
  setenv("KAVRO_HOST", (home / "host.plist").c_str(), 1);
  unsetenv("KAVRO_HEADLESS");
  struct forgetHost {
    ~forgetHost() { unsetenv("KAVRO_HOST"); }
  } forget;
  const pid_t pid = start(std::string(KAVRO_BIN_DIR) + "/tovacap");
  ASSERT_GT(pid, 0);
  started.pids.push_back(pid);
  // The instance lock is taken early in start-up: the signal arrives while the rest is built.
  ASSERT_TRUE(waitForFile(home, instanceLock(), 30000)) << "the recorder did not start";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = waitExit(pid, 30000);
  ASSERT_NE(status, -1) << "the recorder did not quit";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const fs::path settings = foundation::Paths::configDirectory() / "TovaCAP.rc";
  std::ifstream in(settings, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  recorder::recSettings read;
  ASSERT_EQ(recorder::decodeSettings(bytes, read), recorder::kSettingsFieldCount);
  EXPECT_EQ(read.recordFolder, (home / "Documents" / "KAVRO Audio/").string());
}

}  // namespace
