#include <gtest/gtest.h>

#include "platform/scripting/Scripting.h"
#include "platform/workspace/LoginItems.h"
#include "platform/workspace/Workspace.h"
#include "setup/aftersetup/MainWindowDialog.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "tests/setup/support/RecordingDeviceNAWindow.h"
#include "tests/setup/support/SetupSupport.h"

namespace fs = std::filesystem;
using namespace kavro::test;
using workspace::LoginItems;
using Events = std::vector<std::string>;
using Items = std::vector<LoginItems::Item>;

namespace {

// The scripts, as the program must write them.
const std::string kEnableKVH =
    "tell application \"Finder\"\n"
    "if exists POSIX file \"/Applications/KAVRO Control Center.app/\" then\n"
    "tell application \"System Events\" to make login item at end with properties "
    "{path:\"/Applications/KAVRO Control Center.app/\", hidden:false}\n"
    "end if\n"
    "end tell";
const std::string kEnableKite2 =
    "tell application \"Finder\"\n"
    "if exists POSIX file \"/Applications/kite.2.app/\" then\n"
    "tell application \"System Events\" to make login item at end with properties "
    "{path:\"/Applications/kite.2.app/\", hidden:false}\n"
    "end if\n"
    "end tell";
const std::string kDisableKVH =
    "tell application \"System Events\"\n"
    "if login item \"KAVRO Control Center\" exists then\n"
    "delete login item \"KAVRO Control Center\"\n"
    "end if\n"
    "end tell";
const std::string kDisableKite2 =
    "tell application \"System Events\"\n"
    "if login item \"kite.2\" exists then\n"
    "delete login item \"kite.2\"\n"
    "end if\n"
    "end tell";
const std::string kRestartNow = "tell application \"Finder\" to restart";
const std::string kDotItLater =
    "tell application \"Finder\"\n"
    "if exists POSIX file \"/Applications/KAVRO Control Center.app/\" then\n"
    "open file POSIX file \"/Applications/KAVRO Control Center.app/\"\n"
    "end if\n"
    "if exists POSIX file \"/Applications/kite.2.app/\" then\n"
    "open file POSIX file \"/Applications/kite.2.app/\"\n"
    "end if\n"
    "end tell";
const std::string kDeleteKVH =
    "tell application \"Finder\"\n"
    "if exists POSIX file \"/Applications/KAVRO Control Center.app/\" then\n"
    "delete file POSIX file \"/Applications/KAVRO Control Center.app/\"\n"
    "end if\n"
    "end tell";
const std::string kDeleteKite2 =
    "tell application \"Finder\"\n"
    "if exists POSIX file \"/Applications/kite.2.app/\" then\n"
    "delete file POSIX file \"/Applications/kite.2.app/\"\n"
    "end if\n"
    "end tell";

const std::string kKVHDevice = "KAVROUSBAudio:LUMA USB Phone:1A200000:1";
const std::string kKite2Device = "KAVROUSBAudio:kite.2 USB Phone:1A300000:1";

class RecordingMainWindow : public aftersetup::MainWindow {
 public:
  explicit RecordingMainWindow(Events& events) : m_events(events) {}
  std::deque<std::function<void()>> duringModal;
  int state = 1;  // the check box as the window comes: checked

  void setComment1(const std::string& text) override { m_events.push_back("main: comment1 " + text); }
  void setButton1Title(const std::string& title) override { m_events.push_back("main: button1 " + title); }
  int button1State() const override { return state; }
  void activateIgnoringOtherApps() override { m_events.push_back("main: activate"); }
  void runModal() override {
    m_events.push_back("main: runModal");
    while (!duringModal.empty()) {
      auto step = std::move(duringModal.front());
      duringModal.pop_front();
      step();
    }
  }
  void stopModal() override { m_events.push_back("main: stopModal"); }
  void close() override { m_events.push_back("main: close"); }
  void terminate(int status) override { m_events.push_back("terminate " + std::to_string(status)); }

 private:
  Events& m_events;
};

struct Note {
  Events events;
  RecordingDeviceNAWindow deviceNAWindow{events, "na: "};
  RecordingMainWindow mainWindow{events};
  aftersetup::MainWindowController controller{deviceNAWindow, mainWindow};
  std::shared_ptr<sim::SimAudioHost> host = sim::SimAudioHost::install();

  Note(std::initializer_list<std::string> attached) {
    for (const auto& uid : attached) host->addDevice(handsetDevice(uid));
    scripting::clearScriptRuns();
  }
  Events scripts() const {
    Events sources;
    for (const auto& run : scripting::scriptRuns()) sources.push_back(run.source);
    return sources;
  }
  // The user's actions in the main window.
  std::function<void()> toggle() {
    return [this] {
      mainWindow.state = 1 - mainWindow.state;
      controller.onAutoLaunchChanged();
    };
  }
  std::function<void()> later() {
    return [this] { controller.onLaterClicked(); };
  }
  std::function<void()> restartNow() {
    return [this] { controller.onRestartNowClicked(); };
  }
};

bool installed(const std::string& name) { return fs::exists(testRoot() / "Applications" / (name + ".app")); }

// The items an earlier installation and the user left.
void seedLoginItems() {
  LoginItems::add("/Applications/KAVRO Control Center.app", false);
  LoginItems::add("/Applications/Other.app", true);
}

void quitOpenedApplications() {
  auto& ws = workspace::Workspace::shared();
  for (const char* name : {"KAVRO Control Center", "kite.2"}) {
    ws.terminateApplication(name);
    ws.waitUntilApplicationQuits(name, foundation::seconds(20));
  }
}

// Also without login items.
class AfterSetupNote : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    for (const auto& item : LoginItems::list()) LoginItems::remove(item.path);
  }
};

}  // namespace

TEST_F(AfterSetupNote, WithOnlyTheConsoleAttachedEachChoice) {
  auto& ws = workspace::Workspace::shared();
  const struct {
    const char* name;
    int box;
    bool toggles;  // off and on again (or on and off) before the choice
    bool later;
    Events scripts;
    bool kite2Item;
  } cases[] = {
      {"on, Later", 1, false, true, {kEnableKite2, kDeleteKVH, kEnableKite2, kDotItLater}, true},
      {"off, Restart Now", 0, false, false, {kDisableKite2, kDeleteKVH, kDisableKite2, kRestartNow}, false},
      {"on, toggled twice, Restart Now",
       1,
       true,
       false,
       {kEnableKite2, kDeleteKVH, kDisableKite2, kEnableKite2, kEnableKite2, kRestartNow},
       true},
      {"off, toggled twice, Later",
       0,
       true,
       true,
       {kDisableKite2, kDeleteKVH, kEnableKite2, kDisableKite2, kDisableKite2, kDotItLater},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeInstallation();
    // The control center's bundle is a link to a copy outside the root: only the link goes.
    const fs::path outside = TestEnvironment::home() / "outside/KAVRO Control Center.app";
    fs::create_directories(outside.parent_path());
    fs::rename(testRoot() / "Applications/KAVRO Control Center.app", outside);
    fs::create_directory_symlink(outside, testRoot() / "Applications/KAVRO Control Center.app");
    seedLoginItems();
    LoginItems::add("/Applications/kite.2.app", false);
    const int restarts = ws.restartRequests();

    Note note{kKite2Device};
    note.mainWindow.state = c.box;
    // The control center is gone before the main window shows.
    note.mainWindow.duringModal.push_back([&] { EXPECT_FALSE(installed("KAVRO Control Center")); });
    if (c.toggles) {
      note.mainWindow.duringModal.push_back(note.toggle());
      note.mainWindow.duringModal.push_back(note.toggle());
    }
    note.mainWindow.duringModal.push_back(c.later ? note.later() : note.restartNow());
    note.controller.awakeFromNib();

    EXPECT_EQ(note.events, (Events{"na: close", "main: comment1 Comment1WithKite2", "main: button1 Button1WithKite2",
                                   "main: activate", "main: runModal", "main: stopModal", "main: close", "terminate 0"}));
    EXPECT_EQ(note.scripts(), c.scripts);
    Items items{{"/Applications/KAVRO Control Center.app", false}, {"/Applications/Other.app", true}};
    if (c.kite2Item) items.push_back({"/Applications/kite.2.app", false});
    EXPECT_EQ(LoginItems::list(), items);  // the control center's item is never touched
    EXPECT_FALSE(installed("KAVRO Control Center"));
    EXPECT_TRUE(fs::exists(outside / "Contents/Info.plist"));
    EXPECT_TRUE(installed("kite.2"));
    EXPECT_TRUE(installed("tovaCAP"));
    EXPECT_EQ(ws.isApplicationRunning("kite.2"), c.later);  // Later opens what is installed
    EXPECT_EQ(ws.restartRequests(), restarts + (c.later ? 0 : 1));

    quitOpenedApplications();
    fs::remove_all(testRoot());
    fs::remove_all(outside.parent_path());
    LoginItems::removeWithName("kite.2");
    LoginItems::remove("/Applications/KAVRO Control Center.app");
    LoginItems::remove("/Applications/Other.app");
  }
}

TEST_F(AfterSetupNote, KeepsTheApplicationsOfTheAttachedFamilies) {
  const struct {
    std::vector<std::string> attached;
    const char* comment;
    const char* title;
    Events scripts;
    bool kvhKept, kite2Kept;
  } cases[] = {
      {{kKVHDevice, kKite2Device, kKVHDevice},
       "Comment1WithBoth",
       "Button1WithBoth",
       {kEnableKVH, kEnableKite2, kEnableKVH, kEnableKite2, kDotItLater},
       true,
       true},
      {{kKVHDevice}, "Comment1WithKVH", "Button1WithKVH", {kEnableKVH, kDeleteKite2, kEnableKVH, kDotItLater}, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    makeInstallation();
    Note note{};
    for (const auto& uid : c.attached) note.host->addDevice(handsetDevice(uid));
    note.mainWindow.duringModal.push_back(note.later());
    note.controller.awakeFromNib();
    EXPECT_EQ(note.events, (Events{"na: close", std::string("main: comment1 ") + c.comment,
                                   std::string("main: button1 ") + c.title, "main: activate", "main: runModal",
                                   "main: stopModal", "main: close", "terminate 0"}));
    EXPECT_EQ(note.scripts(), c.scripts);
    EXPECT_EQ(installed("KAVRO Control Center"), c.kvhKept);
    EXPECT_EQ(installed("kite.2"), c.kite2Kept);
    EXPECT_EQ(LoginItems::existsWithName("KAVRO Control Center"), c.kvhKept);
    EXPECT_EQ(LoginItems::existsWithName("kite.2"), c.kite2Kept);
    EXPECT_EQ(note.controller.numKVHSupportedDevices(), c.kvhKept ? (c.kite2Kept ? 2u : 1u) : 0u);
    quitOpenedApplications();
    fs::remove_all(testRoot());
    LoginItems::removeWithName("KAVRO Control Center");
    LoginItems::removeWithName("kite.2");
  }
}

TEST_F(AfterSetupNote, WaitsForAHandsetAndClosingAWindowEndsAtOnce) {
  makeInstallation();
  {
    // OK with nothing attached shows the window again; closing it ends before anything is done.
    Note note{};
    note.deviceNAWindow.duringModal = {[&] { note.controller.onDeviceNAWindowOK(); },
                                       [&] { note.controller.windowShouldClose(); }};
    note.controller.awakeFromNib();
    EXPECT_EQ(note.events, (Events{"na: activate", "na: runModal", "na: stopModal", "na: activate", "na: runModal",
                                   "terminate 0"}));
    EXPECT_TRUE(note.scripts().empty());
  }
  {
    // A handset plugged in before OK; closing the main window keeps what was done by then.
    Note note{};
    note.deviceNAWindow.duringModal = {[&] {
      note.host->addDevice(handsetDevice(kKVHDevice));
      note.controller.onDeviceNAWindowOK();
    }};
    note.mainWindow.duringModal.push_back([&] { note.controller.windowShouldClose(); });
    note.controller.awakeFromNib();
    EXPECT_EQ(note.events, (Events{"na: activate", "na: runModal", "na: stopModal", "na: close",
                                   "main: comment1 Comment1WithKVH", "main: button1 Button1WithKVH", "main: activate",
                                   "main: runModal", "terminate 0"}));
    EXPECT_EQ(note.scripts(), (Events{kEnableKVH, kDeleteKite2}));
    EXPECT_FALSE(installed("kite.2"));
    EXPECT_TRUE(note.controller.applicationShouldTerminateAfterLastWindowClosed());
  }
}

TEST_F(AfterSetupNote, Screenshots) {
  Toolkit toolkit;
  if (!toolkit.up()) GTEST_SKIP() << "needs a display";
  MainBundle bundle(fs::path(KAVRO_ROOT_DIR) / "Applications/AfterSetupNote.app");
  auto* deviceNA = new setup::DeviceNAWindowDialog;
  EXPECT_TRUE(hasContent(screenshot(*deviceNA, "after-setup-note-no-handset")));
  auto* main = new aftersetup::MainWindowDialog;
  main->setComment1(foundation::Bundle::main().localizedString("Comment1WithKite2"));
  main->setButton1Title(foundation::Bundle::main().localizedString("Button1WithKite2"));
  EXPECT_TRUE(hasContent(screenshot(*main, "after-setup-note")));
  EXPECT_EQ(main->button1State(), 1);
  main->Destroy();
  deviceNA->Destroy();
}
