#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/foundation/Paths.h"
#include "platform/workspace/LoginItems.h"
#include "platform/workspace/Workspace.h"
#include "tests/platform/workspace/probe.h"

namespace fs = std::filesystem;
using kavro::test::installProbe;
using kavro::test::waitForExit;
using workspace::Workspace;

namespace {

const fs::path& home() { return kavro::test::TestEnvironment::home(); }

// What the probe wrote to the FIFO: its arguments after the FIFO's own name.
std::vector<std::string> readArguments(const fs::path& fifo) {
  std::ifstream in(fifo, std::ios::binary);  // opens once the probe opened its end
  std::string all(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> args;
  for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(all.substr(start, end - start));
  if (!args.empty()) args.erase(args.begin());
  return args;
}

bool listed(const std::string& name, pid_t pid) {
  auto apps = Workspace::shared().runningApplications();
  return std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.name == name && a.pid == pid; });
}

}  // namespace

TEST(Workspace, LaunchesByNameWithArgumentsPassedVerbatimThenQuits) {
  installProbe("tovaCAP");
  const fs::path fifo = home() / "args.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto& ws = Workspace::shared();
  EXPECT_FALSE(ws.isApplicationRunning("tovaCAP"));
  EXPECT_FALSE(ws.activateApplication("tovaCAP"));

  const std::vector<std::string> args{fifo.string(), "two words", "$(touch pwned); echo `id` | cat", "", "*"};
  pid_t pid = 0;
  std::string error;
  ASSERT_TRUE(ws.launchApplication("tovaCAP", args, &pid, &error)) << error;
  EXPECT_EQ(readArguments(fifo), std::vector<std::string>(args.begin() + 1, args.end()));
  EXPECT_FALSE(fs::exists("pwned"));

  // Detached: in a session of its own, and not our child.
  EXPECT_EQ(getsid(pid), pid);
  EXPECT_NE(getppid(), pid);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);

  EXPECT_TRUE(listed("tovaCAP", pid));
  auto apps = ws.runningApplications();
  auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == pid; });
  ASSERT_NE(app, apps.end());
  EXPECT_TRUE(app->launchedByUs);

  EXPECT_TRUE(ws.activateApplication("tovaCAP"));
  EXPECT_EQ(ws.activations(), std::vector<std::string>{"tovaCAP"});

  EXPECT_TRUE(ws.terminateApplication("tovaCAP"));
  ASSERT_TRUE(waitForExit(pid));
  EXPECT_FALSE(listed("tovaCAP", pid));
  EXPECT_FALSE(ws.terminateApplication("tovaCAP"));
}

TEST(Workspace, FindsApplicationsItDidNotStart) {
  installProbe("kite.2");
  const fs::path fifo = home() / "kite.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string exe = (home() / "root/Applications/kite.2.app/Contents/MacOS/kite.2").string();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(exe.c_str(), exe.c_str(), fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  readArguments(fifo);  // it runs the bundle's program now
  auto apps = Workspace::shared().runningApplications();
  auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == pid; });
  ASSERT_NE(app, apps.end());
  EXPECT_EQ(app->name, "kite.2");
  EXPECT_FALSE(app->launchedByUs);
  EXPECT_TRUE(Workspace::shared().terminateApplication("kite.2"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(Workspace, LaunchFailuresAreReported) {
  const fs::path macos = home() / "root/Applications/Broken.app/Contents/MacOS";
  fs::create_directories(macos);
  std::ofstream(macos / "Broken") << "not a program";
  fs::permissions(macos / "Broken", fs::perms::owner_all);
  auto& ws = Workspace::shared();
  for (const char* name : {"Missing", "Broken", "../Applications/Broken", ""}) {
    std::string error;
    EXPECT_FALSE(ws.launchApplication(name, {}, nullptr, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_TRUE(ws.runningApplications().empty());
}

TEST(Workspace, FileOperationsStayUnderTheRoot) {
  auto& ws = Workspace::shared();
  const fs::path root = home() / "root";
  fs::create_directories(root / "Applications/kite.2.app/Contents");
  fs::create_directories(home() / "outside/victim");
  fs::create_directory_symlink(home() / "outside", root / "Applications/link");

  EXPECT_TRUE(ws.fileExists("/Applications/kite.2.app"));
  EXPECT_FALSE(ws.fileExists("/Applications/Nuvoma-Skype.app"));
  EXPECT_TRUE(ws.removeFile("/Applications/kite.2.app"));
  EXPECT_FALSE(fs::exists(root / "Applications/kite.2.app"));

  std::string error;
  for (const char* refused : {"/Applications/link/victim", "/../outside/victim", "/", "~/Documents", "relative"}) {
    EXPECT_FALSE(ws.removeFile(refused, &error)) << refused;
    EXPECT_FALSE(error.empty()) << refused;
  }
  EXPECT_TRUE(fs::exists(home() / "outside/victim"));
  EXPECT_FALSE(ws.fileExists("/Applications/link/victim"));

  // The link itself lies under the root: removing it leaves its target alone.
  EXPECT_TRUE(ws.removeFile("/Applications/link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Applications/link")));
  EXPECT_TRUE(fs::exists(home() / "outside/victim"));
}

TEST(Workspace, ABundleNamedWithATrailingSlashIsTheBundle) {
  const fs::path root = home() / "root";
  fs::create_directories(root / "Applications/kite.2.app/Contents");
  auto& ws = Workspace::shared();
  EXPECT_TRUE(ws.isDeletableFile("/Applications/kite.2.app/"));
  std::string error;
  EXPECT_TRUE(ws.removeFile("/Applications/kite.2.app/", &error)) << error;
  EXPECT_FALSE(fs::exists(root / "Applications/kite.2.app"));
  EXPECT_TRUE(fs::exists(root / "Applications"));
}

TEST(Workspace, OpensBundlesAndWaitsForApplicationsToQuit) {
  installProbe("kite.2");
  const fs::path root = home() / "root";
  fs::create_directories(home() / "outside/Other.app/Contents/MacOS");
  fs::create_directory_symlink(home() / "outside", root / "Volumes");
  std::ofstream(root / "Applications/notes.txt") << "not a bundle";
  auto& ws = Workspace::shared();

  std::string error;
  ASSERT_TRUE(ws.openFile("/Applications/kite.2.app/", &error)) << error;
  EXPECT_TRUE(ws.isApplicationRunning("kite.2"));
  for (const char* refused : {"/Applications/Missing.app", "/Applications/notes.txt", "/Volumes/Other.app"}) {
    EXPECT_FALSE(ws.openFile(refused, &error)) << refused;
    EXPECT_FALSE(error.empty()) << refused;
  }
  EXPECT_EQ(error.find("/Volumes/Other.app: leaves the root"), 0u) << error;

  ASSERT_TRUE(ws.terminateApplication("kite.2"));
  EXPECT_TRUE(ws.waitUntilApplicationQuits("kite.2", foundation::seconds(20)));
  EXPECT_FALSE(ws.isApplicationRunning("kite.2"));
  EXPECT_TRUE(ws.waitUntilApplicationQuits("tovaCAP", foundation::seconds(0)));  // never ran
}

TEST(Workspace, RestartsAreRecordedNeverDone) {
  auto& ws = Workspace::shared();
  int handled = 0;
  ws.setRestartHandler([&] { ++handled; });
  ws.restartComputer();
  EXPECT_EQ(ws.restartRequests(), 1);
  EXPECT_EQ(handled, 1);
}

TEST(LoginItems, ItemsByTheirShownName) {
  using workspace::LoginItems;
  LoginItems::add("/Applications/kite.2.app/", false);
  LoginItems::add("/Applications/kite.2 beta.app", false);
  LoginItems::add("/Users/carol/kite.2.app", true);
  EXPECT_EQ(LoginItems::nameOfPath("/Applications/KAVRO Control Center.app/"), "KAVRO Control Center");
  EXPECT_TRUE(LoginItems::existsWithName("kite.2"));
  EXPECT_FALSE(LoginItems::existsWithName("kite"));
  EXPECT_TRUE(LoginItems::removeWithName("kite.2"));
  EXPECT_EQ(LoginItems::list(), (std::vector<LoginItems::Item>{{"/Applications/kite.2 beta.app", false}}));
  EXPECT_FALSE(LoginItems::removeWithName("kite.2"));
}
