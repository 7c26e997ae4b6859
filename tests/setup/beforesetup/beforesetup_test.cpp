#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "setup/beforesetup/DeviceNAWindowController.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "tests/setup/support/RecordingDeviceNAWindow.h"
#include "tests/setup/support/SetupSupport.h"

namespace fs = std::filesystem;
using namespace kavro::test;
using Events = std::vector<std::string>;

namespace {

struct RecordingApplication : beforesetup::Application {
  explicit RecordingApplication(Events& events) : events(events) {}
  void terminate(int status) override { events.push_back("terminate " + std::to_string(status)); }
  Events& events;
};

// The note with its window and program recorded, on a simulated host without handsets.
struct Note {
  Events events;
  RecordingDeviceNAWindow window{events};
  RecordingApplication application{events};
  beforesetup::DeviceNAWindowController controller{window, application};
  std::shared_ptr<sim::SimAudioHost> host = sim::SimAudioHost::install();

  std::function<void()> press(std::function<void()> before) {
    return [this, before] {
      if (before) before();
      controller.onOK();
    };
  }
};

// The installer's placeholder writes its start into this FIFO: reading it waits for the start.
fs::path installerStartFifo() {
  const fs::path fifo = testRoot() / setup::InstallationLayout::kPlaceholderLog;
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  return fifo;
}

using BeforeSetupNote = SetupTest;

}  // namespace

TEST_F(BeforeSetupNote, WaitsForAHandsetOfEitherFamilyThenOpensTheInstaller) {
  for (const char* uid : {"KAVROUSBAudio:LUMA USB Phone:1A200000:1", "KAVROUSBAudio:kite.2 USB Phone:1A200000:1"}) {
    makeInstallation();
    const fs::path fifo = installerStartFifo();
    Note note;
    note.window.duringModal = {note.press(nullptr),  // OK with no handset: the window comes back
                               note.press([&] { note.host->addDevice(handsetDevice(uid)); })};
    note.controller.awakeFromNib();
    EXPECT_EQ(note.events, (Events{"activate", "runModal", "stopModal", "activate", "runModal", "stopModal", "close",
                                   "terminate 0"}))
        << uid;
    EXPECT_EQ(readLines(fifo.string()), Events{".KAVRO Apps Installer started"}) << uid;
    fs::remove_all(testRoot());
  }
}

TEST_F(BeforeSetupNote, AHandsetAlreadyAttachedOpensTheInstallerAtOnce) {
  makeInstallation();
  const fs::path fifo = installerStartFifo();
  Note note;
  note.host->addDevice(handsetDevice("KAVROUSBAudio:Tarn USB Phone:1A200000:1"));
  note.controller.awakeFromNib();
  EXPECT_EQ(note.events, (Events{"close", "terminate 0"}));
  EXPECT_EQ(readLines(fifo.string()), Events{".KAVRO Apps Installer started"});
}

TEST_F(BeforeSetupNote, ClosingTheWindowEndsWithoutInstalling) {
  makeInstallation();
  Note note;
  note.window.duringModal = {[&] { note.controller.windowShouldClose(); }};
  note.controller.awakeFromNib();
  EXPECT_EQ(note.events, (Events{"activate", "runModal", "stopModal", "close", "terminate 0"}));
  EXPECT_TRUE(placeholderLog().empty());
  EXPECT_TRUE(note.controller.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(BeforeSetupNote, EndsWithTheOpenCommandsStatus) {
  // No installer package on the volume: the open fails, and so does the program.
  makeInstallation({.installerPackage = false});
  Note note;
  note.host->addDevice(handsetDevice("LUMA"));
  testing::internal::CaptureStderr();
  note.controller.awakeFromNib();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The file /Volumes/KAVRO Apps/.KAVRO Apps Installer.mpkg does not exist.\n");
  EXPECT_EQ(note.events, (Events{"close", "terminate 1"}));
}

TEST_F(BeforeSetupNote, TheProgramOpensTheInstallerForAnAttachedHandset) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  const fs::path host = TestEnvironment::home() / "host.plist";
  writeFile(host.string(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Handsets</key><array>"
            "<dict><key>Model</key><string>Kite-1v2</string><key>LocationID</key><integer>4660</integer></dict>"
            "</array></dict></plist>\n");
  setenv("KAVRO_HOST", host.c_str(), 1);
  for (const bool withPackage : {true, false}) {
    makeInstallation({.installerPackage = withPackage});
    const fs::path fifo = testRoot() / setup::InstallationLayout::kPlaceholderLog;
    if (withPackage) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    ChildProcess program({std::string(KAVRO_BIN_DIR) + "/before-setup-note"});
    ASSERT_TRUE(program.started());
    if (withPackage) {
      EXPECT_EQ(readLines(fifo.string()), Events{".KAVRO Apps Installer started"});
    }
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), withPackage ? 0 : 1);
    fs::remove_all(testRoot());
  }
}

TEST_F(BeforeSetupNote, Screenshot) {
  Toolkit toolkit;
  if (!toolkit.up()) GTEST_SKIP() << "needs a display";
  MainBundle bundle(fs::path(KAVRO_ROOT_DIR) / "Applications/BeforeSetupNote.app");
  auto* window = new setup::DeviceNAWindowDialog;
  EXPECT_TRUE(hasContent(screenshot(*window, "before-setup-note")));
  window->Destroy();
}
