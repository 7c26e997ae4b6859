/*
 * Runs the application core against a throwaway bundle in the test home and checks what it leaves
 * behind: settings files, log lines, message boxes, spawned commands and device notices. The
 * fixture redirects the process-wide state that the core reads, namely the environment, the bundle
 * path and the message box hook, before a core is constructed. Settings tests write through one
 * core and read back through a fresh one, so a value can only survive by way of the user copy on
 * disk. The device tests install their own audio backend first, then ask the core for its device
 * list.
 */
#include "recorder/app/recAppCore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "tests/support/TestEnvironment.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;

class recAppCoreTest : public testing::Test {
 protected:
  // Runs before each test body, so a core constructed there already finds the virtual clock, the
  // bundle path and the hook in place. The hook answers OK at once and records "caption: text",
  // which lets a test compare the exact messages or require that there were none.
  void SetUp() override {
    // The clock of every in-process test of the recorder, so that threads started here (the
    // audio notices) keep waking in the tests that follow in this process.
    foundation::Clock::useVirtual();
    m_home = kavro::test::TestEnvironment::home();
    m_bundle = m_home / "root" / "Applications" / "tovaCAP.app";
    fs::create_directories(m_bundle / "Contents" / "Resources" / "minimize.app");
    setMainBundlePath(m_bundle.string());
    setMessageBoxHook([this](const recMessage& m) {
      m_messages.push_back(m.caption + ": " + m.text);
      return recButton::OK;
    });
    // The three variables are cleared so that LANG alone decides the language; one inherited from
    // the developer's shell could otherwise change the expected "en" defaults.
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(var);
    setenv("LANG", "en_US.UTF-8", 1);
  }
  // What a test changes of the process goes back, for the tests that follow in this process.
  void TearDown() override {
    setenv("HOME", m_home.c_str(), 1);
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    setMessageBoxHook(nullptr);
    setMainBundlePath("");
    fs::remove_all(userCopy());
  }
  // Not part of SetUp, because some tests need a bundle without settings. Call it once per bundle:
  // copy_file throws when the target already exists.
  void shipSettings() {
    fs::copy_file(KAVRO_RECORDER_RESOURCES "/TovaCAP.rc", m_bundle / "Contents" / "Resources" / "TovaCAP.rc");
  }
  fs::path userCopy() const { return foundation::Paths::configDirectory() / "TovaCAP.rc"; }

  fs::path m_home, m_bundle;
  std::vector<std::string> m_messages;
};

TEST_F(recAppCoreTest, SettingsPersistInTheUserCopySeededFromTheBundle) {
  {
    recAppCore core;  // no settings resource: defaults, and nothing is ever written
    core.readSettings();
    EXPECT_EQ(core.settings, recSettings::defaults("en", m_home.string()));
    EXPECT_TRUE(fs::is_directory(m_home / "Documents" / "KAVRO Audio"));
    EXPECT_EQ(core.writeSettings(), 0);
    EXPECT_FALSE(fs::exists(userCopy()));
  }
  shipSettings();
  {
    recAppCore core;
    core.readSettings();
    EXPECT_EQ(core.settings, recSettings::defaults("en", m_home.string()));
    core.settings.fileType = "MP3";
    core.settings.savedMicVolume = 0.5;
    core.settings.recordFolder = m_home.string();
    EXPECT_EQ(core.writeSettings(), 0);
  }
  recAppCore again;
  again.readSettings();
  EXPECT_EQ(again.settings.fileType, "MP3");
  EXPECT_EQ(again.settings.savedMicVolume, 0.5);
  EXPECT_EQ(again.settings.recordFolder, m_home.string());
  // The user copy may grow only by the folder's length: with a 20-character home it must be 119
  // bytes. The changed file type and volume must therefore add nothing to the size.
  EXPECT_EQ(fs::file_size(userCopy()), 99 + m_home.string().size());
  // The bundle's own file is never written.
  EXPECT_EQ(fs::file_size(m_bundle / "Contents" / "Resources" / "TovaCAP.rc"), 99u);
  EXPECT_TRUE(m_messages.empty());
}

// A settings file that cannot be read at all (a directory or a pipe at its place) does not stop
// the start: the defaults, a log line, and a file written anew where one can be.
TEST_F(recAppCoreTest, ASettingsFileThatCannotBeReadGivesTheDefaultsAndALogLine) {
  shipSettings();
  std::vector<std::string> logged;
  // Puts the earlier log hook back on every way out, a failed ASSERT included. It is declared
  // after the vector its lambda refers to, so it is destroyed first and no log line can reach a
  // dead vector.
  struct LogHook {
    foundation::SystemLogHook before;
    ~LogHook() { foundation::setSystemLogHook(before); }
  } hook{foundation::setSystemLogHook([&](const std::string& line) { logged.push_back(line); })};
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    // Also decides the log count: a writable case logs nothing, the others log once for the read
    // and once more for the failed write.
    bool writable;
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directories(p / "inside"); }, false},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
      {"a file of no bytes", [](const fs::path& p) { std::ofstream(p).close(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, be it a directory with contents, a pipe or a file.
    fs::remove_all(userCopy());
    fs::create_directories(userCopy().parent_path());
    c.make(userCopy());
    logged.clear();
    recAppCore core;
    ASSERT_NO_THROW(core.readSettings());
    EXPECT_EQ(core.settings, recSettings::defaults("en", m_home.string()));
    EXPECT_EQ(logged.size(), c.writable ? 0u : 1u);
    if (!logged.empty()) { EXPECT_NE(logged[0].find("cannot be read"), std::string::npos) << logged[0]; }
    core.settings.fileType = "M4A";
    EXPECT_EQ(core.writeSettings(), c.writable ? 0 : -1);
    if (c.writable) {
      recAppCore again;
      again.readSettings();
      EXPECT_EQ(again.settings.fileType, "M4A");
    } else {
      EXPECT_EQ(logged.size(), 2u);
      EXPECT_TRUE(fs::exists(userCopy() / "inside") || fs::is_fifo(userCopy()));  // left as it was
    }
  }
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(recAppCoreTest, LanguageChoosesTheDialogDescription) {
  struct Case {
    const char* var;
    const char* value;
    const char* language;
    const char* dialog;
  };
  // Each case runs with just one of the language variables set, since the loop unsets it
  // afterwards; the first replaces the LANG from SetUp. For "zh_HK:en" the first entry of the list
  // wins, and zh_CN gets English because only the traditional variant has its own dialog here.
  for (const Case& c : {Case{"LANG", "zh_TW.UTF-8", "Traditional Chinese", "recSetDlg_cht"},
                        Case{"LANGUAGE", "zh_HK:en", "Traditional Chinese", "recSetDlg_cht"},
                        Case{"LANG", "zh_CN.UTF-8", "English", "recSetDlg_en"},
                        Case{"LC_ALL", "de_DE.UTF-8", "English", "recSetDlg_en"}}) {
    setenv(c.var, c.value, 1);
    recAppCore core;
    core.readSettings();
    EXPECT_EQ(core.settings.language, c.language) << c.value;
    EXPECT_EQ(core.settingsDialogResource(), c.dialog) << c.value;
    unsetenv(c.var);
  }
}

TEST_F(recAppCoreTest, AFolderThatCannotBeMadeIsReportedOnce) {
  std::ofstream(m_home / "not-a-home") << "x";
  // HOME now names a regular file, so no directory can be created beneath it.
  setenv("HOME", (m_home / "not-a-home").c_str(), 1);
  recAppCore core;
  core.readSettings();
  EXPECT_EQ(m_messages, std::vector<std::string>{"Message: Create folder:KAVRO Audio failed"});
}

TEST_F(recAppCoreTest, ResourcesStayInsideTheBundleAndAppletsRunWithoutAShell) {
  EXPECT_EQ(stFindResourceFile("minimize", "app"), (m_bundle / "Contents" / "Resources" / "minimize.app").string());
  EXPECT_EQ(stFindResourceFile("missing", "app"), "");
  EXPECT_EQ(stFindResourceFile("../../Info", "plist"), "");

  std::vector<std::vector<std::string>> spawned;
  setProcessSpawner([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return 0;
  });
  EXPECT_EQ(runApplet("minimize"), 0);
  EXPECT_EQ(runApplet("hide"), -1);  // not in this bundle
  ASSERT_EQ(spawned.size(), 1u);
  // The path is one argument of its own, so blanks or quotes in it would need no escaping.
  EXPECT_EQ(spawned[0], (std::vector<std::string>{
                            "osascript", (m_bundle / "Contents" / "Resources" / "minimize.app").string() + "/"}));
}

TEST_F(recAppCoreTest, DeviceListFailureIsAStatus) {
  coreaudio::installBackend(nullptr);
  recAppCore core;
  EXPECT_NE(core.createDeviceList(), 0);
  EXPECT_EQ(core.deviceList, nullptr);
}

TEST_F(recAppCoreTest, DeviceChangesReachTheMainLoop) {
  foundation::RunLoop::main();  // this thread is the main thread
  auto sim = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  recAppCore core;
  core.readSettings();
  ASSERT_EQ(core.createDeviceList(), 0);

  int changes = 0;
  bool onMainThread = false;
  // Set before the device is added, so that the notice cannot come too early to be counted.
  core.onDeviceListChanged = [&] {
    ++changes;
    onMainThread = foundation::RunLoop::isMainThread();
  };
  sim::AudioDeviceDescription usb;
  usb.name = "USB Headset";
  usb.uid = "usb";
  usb.inputStreams = {1};
  sim->addDevice(usb);
  // Waits for at least one change, not exactly one, and gives up after ten seconds.
  EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return changes > 0; }, foundation::seconds(10)));
  EXPECT_TRUE(onMainThread);
  EXPECT_TRUE(core.deviceList->getInputDeviceByUID("usb"));
  // Done while the core and the locals captured by its callback still exist.
  audioDeviceList::destroyInstance();
}

}  // namespace
}  // namespace recorder
