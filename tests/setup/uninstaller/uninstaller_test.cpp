#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/foundation/SystemLog.h"
#include "platform/scripting/Scripting.h"
#include "platform/security/SimulatedAuthorization.h"
#include "platform/workspace/Workspace.h"
#include "setup/uninstaller/MainWindowFrame.h"
#include "tests/setup/support/SetupSupport.h"

namespace fs = std::filesystem;
using namespace kavro::test;
using namespace security;
using foundation::Clock;
using Events = std::vector<std::string>;
using Record = SimulatedAuthorization::Record;

namespace {

const std::string kKext = "/System/Library/Extensions/KAVRO.kext";

class RecordingWindow : public uninstaller::MainWindow {
 public:
  Events events;
  Frame frame{100, 300, 460, 240};

  void setHomepageURL(const uninstaller::Hyperlink& l) override { events.push_back("home " + l.text + " " + l.link); }
  void setTechSupportTitle(const std::string& text) override { events.push_back("support title " + text); }
  void setCustomerServiceURL(const uninstaller::Hyperlink& l) override {
    events.push_back("cs " + l.text + " " + l.link);
  }
  void setComment(const std::string& text) override { events.push_back("comment " + text); }
  void removeFromWindow(Outlet outlet) override { events.push_back("remove " + std::to_string(int(outlet))); }
  Frame windowFrame() const override { return frame; }
  void setWindowFrame(const Frame& f, bool display, bool animate) override {
    frame = f;
    events.push_back("frame " + describe(f) + (display ? " display" : "") + (animate ? " animate" : ""));
  }
  void addCloseButton(const Frame& f, const std::string& title) override {
    events.push_back("close button " + describe(f) + " " + title);
  }
  void terminate(int status) override { events.push_back("terminate " + std::to_string(status)); }

  static std::string describe(const Frame& f) {
    char text[64];
    std::snprintf(text, sizeof text, "%g %g %g %g", f.x, f.y, f.width, f.height);
    return text;
  }
};

const Events kAwake{"home WWWTEXT WWW", "support title TECHSUPPORT", "cs CSTEXT CS"};
const Events kShrink{"remove 0", "remove 1", "remove 2", "frame 100 420 460 120 display animate"};
const Events kFinish{"close button 160 10 95 25 CLOSE", "comment UNINSTALL_FINISHED"};
const Events kStatuses{"comment UNINSTALL_TOVACAP", "comment UNINSTALL_KVH", "comment UNINSTALL_KITE2",
                       "comment UNINSTALL_VIRDEVICE"};

Events concat(std::initializer_list<Events> parts) {
  Events all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The log lines of deleting the five bundles.
Events deletedLines() {
  Events lines;
  for (const auto& name : setup::InstallationLayout::applicationNames()) {
    lines.push_back("/Applications/" + name + ".app/ is able to delete");
    lines.push_back("/Applications/" + name + ".app/ deleted");
  }
  return lines;
}

// The uninstaller's controller on a recorded window, with simulated rights on the virtual clock.
struct Subject {
  Subject() {
    Clock::useVirtual();
    installAuthorizationBackend(rights);
    foundation::setSystemLogHook([this](const std::string& line) { log.push_back(line.substr(line.find("]: ") + 3)); });
    controller.awakeFromNib();
    scripting::clearScriptRuns();
  }
  ~Subject() { foundation::setSystemLogHook(nullptr); }

  std::shared_ptr<SimulatedAuthorization> rights = std::make_shared<SimulatedAuthorization>();
  Events log;
  RecordingWindow window;
  uninstaller::MainWindowController controller{window};
};

Events applicationsLeft() {
  Events names;
  const fs::path apps = testRoot() / "Applications";
  if (fs::exists(apps))
    for (const auto& entry : fs::directory_iterator(apps)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the process still runs its program. One that has ended but is not collected yet does
// not, nor one that is still exiting but has let go of its program already (on a busy machine it
// may stay a while in that state): its bundle can go.
bool running(pid_t pid) {
  std::error_code ec;
  return !fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).empty();
}

// For the rest of the test, acts as an ordinary user when the tests run as the superuser (who
// may delete anything); the test's folders are opened to that user.
class OrdinaryUser {
 public:
  OrdinaryUser() {
    if (geteuid() != 0) return;
    for (const fs::path& folder : {TestEnvironment::home(), testRoot()}) chmod(folder.c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(testRoot() / "System"))
      chmod(entry.path().c_str(), 0777);
    chmod((testRoot() / "System").c_str(), 0777);
    m_dropped = setresgid(65534, 65534, 0) == 0 && setresuid(65534, 65534, 0) == 0;
  }
  ~OrdinaryUser() {
    if (m_dropped && setresuid(0, 0, 0) == 0) setresgid(0, 0, 0);
  }

 private:
  bool m_dropped = false;
};

using Uninstaller = SetupTest;

}  // namespace

TEST_F(Uninstaller, RemovesAMadeUpInstallation) {
  makeInstallation();
  fs::create_directories(TestEnvironment::home() / "outside");
  writeFile((TestEnvironment::home() / "outside/keep").string(), "keep");
  auto& ws = workspace::Workspace::shared();
  pid_t recorder = 0;
  // The recorder runs: its start note comes through a FIFO (reading it waits for the start),
  // its quit note into a plain log.
  const fs::path notes = testRoot() / setup::InstallationLayout::kPlaceholderLog;
  ASSERT_EQ(mkfifo(notes.c_str(), 0600), 0);
  ASSERT_TRUE(ws.launchApplication("tovaCAP", {}, &recorder));
  EXPECT_EQ(readLines(notes.string()), Events{"tovaCAP started"});
  // The user runs it in another login session as well: that copy goes too.
  const pid_t otherSession = kavro::test::startInAnotherLoginSession(
      (testRoot() / "Applications/tovaCAP.app/Contents/MacOS/tovaCAP").string(), "another login session");
  ASSERT_GT(otherSession, 0);
  EXPECT_EQ(readLines(notes.string()), Events{"tovaCAP started"});
  fs::remove(notes);

  Subject u;
  // Whether the recorder still ran when its bundle was about to go.
  std::optional<bool> runningAtDeletion;
  auto log = foundation::setSystemLogHook(nullptr);
  foundation::setSystemLogHook([&](const std::string& line) {
    if (line.ends_with("/Applications/tovaCAP.app/ is able to delete"))
      runningAtDeletion = running(recorder) || running(otherSession);
    log(line);
  });
  const auto started = Clock::now();
  u.controller.onUninstall();
  EXPECT_EQ(runningAtDeletion, false);

  EXPECT_EQ(u.window.events, concat({kAwake, kShrink, kStatuses, kFinish}));
  EXPECT_EQ(u.log, concat({{"|0, root|"}, deletedLines()}));
  EXPECT_EQ(u.rights->commands(), (std::vector<Record>{{"/usr/bin/id", {"-un"}, 0, 0},
                                                       {"/sbin/kextunload", {kKext}, 0, 0},
                                                       {"/bin/rm", {"-rf", kKext}, 0, 0}}));
  EXPECT_GE(Clock::now() - started, foundation::seconds(1));  // the unload's time before the deletion

  // The running recorder was asked to quit, and quit, before its bundle went.
  ASSERT_FALSE(scripting::scriptRuns().empty());
  EXPECT_EQ(scripting::scriptRuns().front().source, "tell application \"tovaCAP\" to quit");
  EXPECT_EQ(scripting::scriptRuns().size(), 1u);
  EXPECT_FALSE(ws.isApplicationRunning("tovaCAP", workspace::Scope::User));
  EXPECT_EQ(placeholderLog(), (Events{"tovaCAP quit", "tovaCAP quit"}));
  waitpid(otherSession, nullptr, 0);

  EXPECT_TRUE(applicationsLeft().empty());
  EXPECT_FALSE(fs::exists(testRoot() / "System/Library/Extensions/KAVRO.kext"));
  EXPECT_TRUE(fs::exists(testRoot() / "Volumes/KAVRO Apps/.KAVRO Apps Installer.mpkg"));
  EXPECT_EQ(readLines((TestEnvironment::home() / "outside/keep").string()), Events{"keep"});
  EXPECT_FALSE(u.controller.holdsAuthorization());
  EXPECT_EQ(authorizationReferencesInUse(), 0);
}

TEST_F(Uninstaller, RefusedRightsOrAnotherUserLeaveEverythingInPlace) {
  makeInstallation();
  Subject u;
  const struct {
    OSStatus rights;
    const char* userName;
  } cases[] = {{errAuthorizationDenied, "root"}, {errAuthorizationCanceled, "root"}, {0, "alice"}, {0, ""}};
  for (const auto& c : cases) {
    u.rights->setRightsOutcome(c.rights);
    u.rights->setUserName(c.userName);
    u.controller.onUninstall();
    EXPECT_EQ(u.window.events, kAwake) << c.userName;
    EXPECT_FALSE(u.controller.holdsAuthorization());
    EXPECT_EQ(authorizationReferencesInUse(), 0);
  }
  EXPECT_TRUE(u.log.empty());
  EXPECT_TRUE(scripting::scriptRuns().empty());
  EXPECT_EQ(applicationsLeft().size(), 5u);
  EXPECT_TRUE(fs::exists(testRoot() / "System/Library/Extensions/KAVRO.kext"));
  // Only the user-name query ran, with the rights that were granted.
  EXPECT_EQ(u.rights->commands(),
            (std::vector<Record>{{"/usr/bin/id", {"-un"}, 0, 0}, {"/usr/bin/id", {"-un"}, 0, 0}}));

  // Uninstall may be pressed again.
  u.rights->setRightsOutcome(errAuthorizationSuccess);
  u.rights->setUserName("root");
  u.controller.onUninstall();
  EXPECT_EQ(u.window.events, concat({kAwake, kShrink, kStatuses, kFinish}));
  EXPECT_TRUE(applicationsLeft().empty());
}

TEST_F(Uninstaller, WithNothingInstalledTheStatusesStillFollowEachOther) {
  Subject u;
  u.controller.onUninstall();
  EXPECT_EQ(u.window.events, concat({kAwake, kShrink, kStatuses, kFinish}));
  EXPECT_EQ(u.log, Events{"|0, root|"});
  EXPECT_EQ(u.rights->commands(), (std::vector<Record>{{"/usr/bin/id", {"-un"}, 0, 0}}));
}

TEST_F(Uninstaller, DriverToolsThatFailAreRetriedOnceAndTheDriverReportedWhenLeft) {
  const struct {
    const char* name;
    int failures;      // starts that fail, of each tool
    bool removalHangs;  // the removal starts but never ends
    bool driverLeft;
    Events log;
    std::string stderrText;
    Clock::duration waited;
  } cases[] = {
      {"no start",
       2,
       false,
       true,
       {"|0, root|", "unload " + kKext + " error:ffff1581, try again", "unload " + kKext + " error", "try again",
        kKext + " delete error"},
       "Unable to delete " + kKext + "\nUnable to delete " + kKext + "\n",
       foundation::seconds(3)},
      {"one failure each", 1, false, false, {"|0, root|", "unload " + kKext + " error:ffff1581, try again", "try again"},
       "Unable to delete " + kKext + "\n", foundation::seconds(3)},
      {"removal never ends", 0, true, true, {"|0, root|", kKext + " delete error"}, "", foundation::seconds(1 + 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeInstallation({.applications = {}});
    Subject u;
    u.rights->failToStart("/sbin/kextunload", c.failures);
    u.rights->failToStart("/bin/rm", c.failures);
    u.rights->setNeverEnds("/bin/rm", c.removalHangs);
    const auto started = Clock::now();
    testing::internal::CaptureStderr();
    u.controller.onUninstall();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(Clock::now() - started, c.waited);
    EXPECT_EQ(u.log, c.log);
    EXPECT_EQ(fs::exists(testRoot() / "System/Library/Extensions/KAVRO.kext"), c.driverLeft);
    EXPECT_EQ(u.window.events, concat({kAwake, kShrink, kStatuses, kFinish}));  // the sequence goes on
    EXPECT_EQ(authorizationReferencesInUse(), 0);
    fs::remove_all(testRoot());
  }
}

TEST_F(Uninstaller, WhatTheUserMayNotDeleteStaysAndTheNextStepRuns) {
  makeInstallation();
  chmod((testRoot() / "Applications").c_str(), 0555);
  {
    OrdinaryUser user;
    Subject u;
    u.controller.onUninstall();
    Events expected{"|0, root|"};
    for (const auto& name : setup::InstallationLayout::applicationNames())
      expected.push_back("unable to delete /Applications/" + name + ".app/");
    EXPECT_EQ(u.log, expected);
    EXPECT_EQ(u.window.events, concat({kAwake, kShrink, kStatuses, kFinish}));
  }
  chmod((testRoot() / "Applications").c_str(), 0755);
  EXPECT_EQ(applicationsLeft().size(), 5u);
  EXPECT_FALSE(fs::exists(testRoot() / "System/Library/Extensions/KAVRO.kext"));  // the driver still went
}

TEST_F(Uninstaller, NothingOutsideTheRootIsRemoved) {
  // The installation's folders lead out of the root: every removal is refused and reported.
  const fs::path outside = TestEnvironment::home() / "outside";
  makeInstallation();
  fs::rename(testRoot(), outside);
  fs::create_directories(testRoot());
  fs::create_directory_symlink(outside / "Applications", testRoot() / "Applications");
  fs::create_directory_symlink(outside / "System", testRoot() / "System");

  Subject u;
  testing::internal::CaptureStderr();
  u.controller.onUninstall();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to delete " + kKext + "\nUnable to delete " + kKext + "\n");
  Events expected{"|0, root|"};
  const auto& names = setup::InstallationLayout::applicationNames();
  for (size_t i = 0; i < 3; ++i) expected.push_back("unable to delete /Applications/" + names[i] + ".app/");
  expected.insert(expected.end(), {"unload " + kKext + " error:ffff1581, try again", "unload " + kKext + " error",
                                   "try again", kKext + " delete error"});
  for (size_t i = 3; i < 5; ++i) expected.push_back("unable to delete /Applications/" + names[i] + ".app/");
  EXPECT_EQ(u.log, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside / "Applications"), fs::directory_iterator()), 5);
  EXPECT_TRUE(fs::exists(outside / "System/Library/Extensions/KAVRO.kext/Contents/Info.plist"));
  EXPECT_TRUE(u.rights->commands().size() == 1);  // only the user-name query ran
}

TEST_F(Uninstaller, Screenshots) {
  Toolkit toolkit;
  if (!toolkit.up()) GTEST_SKIP() << "needs a display";
  MainBundle bundle(fs::path(KAVRO_ROOT_DIR) / "Applications/KAVRO Apps Uninstaller.app");
  Clock::useVirtual();
  installAuthorizationBackend(std::make_shared<SimulatedAuthorization>());
  makeInstallation();
  foundation::setSystemLogHook([](const std::string&) {});

  auto* window = new uninstaller::MainWindowFrame;
  uninstaller::MainWindowController controller(*window);
  controller.awakeFromNib();
  EXPECT_TRUE(hasContent(screenshot(*window, "uninstaller")));
  const auto before = window->windowFrame();
  controller.onUninstall();
  const auto after = window->windowFrame();
  EXPECT_EQ(after.height, 120);
  EXPECT_EQ(after.y + after.height, before.y + 240);  // in the window system's terms: y + 120
  EXPECT_TRUE(hasContent(screenshot(*window, "uninstaller-finished")));
  EXPECT_TRUE(applicationsLeft().empty());
  window->Destroy();
  foundation::setSystemLogHook(nullptr);
}
