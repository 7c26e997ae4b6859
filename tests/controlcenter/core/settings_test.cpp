// The control center's settings on disk: the model dictionaries, the recording options and the
// login items. Other programs share these files, a crash must never cost them, and a volume key
// must not wait for the disk.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "controlcenter/core/KROConfigurationWriter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SystemLog.h"
#include "platform/workspace/LoginItems.h"
#include "tests/controlcenter/core/Kite2Fixture.h"
#include "tests/support/TestEnvironment.h"

using foundation::Dictionary;
using foundation::Value;
using foundation::seconds;
using kro::KROPreferenceController;
using kavro::test::Texts;

namespace {

const std::string kDomain = kro::KROControlCenter::kPreferencesDomain;

std::filesystem::path fileOf(const std::string& domain) { return foundation::Paths::preferencesFile(domain); }

// The domain as the file holds it, read as another program would.
Value onDisk(const std::string& domain) { return foundation::PropertyList::read(fileOf(domain)).value_or(Value()); }

// Another program stores a domain.
void storeAsAnotherProgram(const std::string& domain, const Dictionary& content) {
  ASSERT_TRUE(foundation::PropertyList::write(fileOf(domain), Value(content)));
}

// Settings as a program finds them when it starts: nothing queued from earlier tests of this
// process, nothing cached.
void startAfresh() {
  kro::KROConfigurationWriter::shared().flush();
  foundation::Preferences::shared().synchronize();
}

// The desktop's entry of a login item, as another program writes it.
void writeLoginEntry(const std::string& file, const std::string& path) {
  std::filesystem::create_directories(foundation::Paths::autostartDirectory());
  std::ofstream(foundation::Paths::autostartDirectory() / file)
      << "[Desktop Entry]\nType=Application\nExec=/bin/true\nX-KAVRO-Path=" << path << "\n";
}

// What happens to the files of the settings folder and the desktop's autostart folder: deletions
// and files renamed into place.
class FolderEvents {
 public:
  FolderEvents() {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const auto& folder : {foundation::Paths::configDirectory(), foundation::Paths::autostartDirectory()}) {
      std::filesystem::create_directories(folder);
      inotify_add_watch(m_fd, folder.c_str(), IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
    }
  }
  ~FolderEvents() { close(m_fd); }
  // "deleted NAME" and "replaced NAME" lines since the last call.
  Texts take() {
    Texts events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const std::string name = event->len ? event->name : "";
        if (name.find(".plist.") == std::string::npos && name.find(".desktop.") == std::string::npos) {
          // not a temporary file
          if (event->mask & (IN_DELETE | IN_MOVED_FROM)) events.push_back("deleted " + name);
          if (event->mask & IN_MOVED_TO) events.push_back("replaced " + name);
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int m_fd = -1;
};

}  // namespace

// A crash or a kill between removing a file and writing it again would lose every handset
// setting or a login item: each write replaces the file whole, it is never removed first (only
// the login item that is turned off goes).
TEST(Settings, EveryWriteReplacesTheFileWholeAndNeverRemovesIt) {
  startAfresh();
  std::filesystem::remove_all(foundation::Paths::autostartDirectory());
  FolderEvents events;
  kro::KROPhone::setConfigurationForPhone(Dictionary{{"AudioOutVolume", 0.25}}, "KROPhoneTarn");
  kro::KROConfigurationWriter::shared().flush();
  KROPreferenceController::setRecordingOptions(Dictionary{{"Recording Notice", false}});
  KROPreferenceController::addToLoginItems(KROPreferenceController::kApplicationPath, false);
  KROPreferenceController::removeLoginItem(KROPreferenceController::kApplicationPath);
  KROPreferenceController::addToLoginItems(KROPreferenceController::kApplicationPath, true);

  const std::string control = kDomain + ".plist", login = "kavro-control-center.desktop";
  EXPECT_EQ(events.take(), (Texts{"replaced " + control, "replaced " + control, "replaced " + login,
                                  "deleted " + login, "replaced " + login}));
  EXPECT_EQ(onDisk(kDomain)["Supported Models"]["KROPhoneTarn"]["AudioOutVolume"].doubleValue(), 0.25);
  EXPECT_FALSE(onDisk(kDomain)["Recording Options"]["Recording Notice"].boolValue());
  EXPECT_EQ(workspace::LoginItems::list(),
            (std::vector<workspace::LoginItems::Item>{{KROPreferenceController::kApplicationPath, true}}));
}

// The console and the setup utilities change the login items, and the user or another program
// may change the control center's file: what was read before must not be written back over it.
TEST(Settings, WhatOtherProgramsStoredMeanwhileIsKept) {
  startAfresh();
  std::filesystem::remove_all(foundation::Paths::autostartDirectory());
  const std::string ours = KROPreferenceController::kApplicationPath;
  auto loginPaths = [] {
    Texts paths;
    for (const auto& i : workspace::LoginItems::list()) paths.push_back(i.path);
    return paths;
  };
  EXPECT_FALSE(KROPreferenceController::isLoginItem());  // the control center has read the list
  writeLoginEntry("kite.2.desktop", "/Applications/kite.2.app");
  KROPreferenceController::addToLoginItems(ours, false);
  EXPECT_EQ(loginPaths(), (Texts{ours, "/Applications/kite.2.app"}));
  writeLoginEntry("other.desktop", "/Applications/Other.app");
  KROPreferenceController::removeLoginItem(ours);
  EXPECT_EQ(loginPaths(), (Texts{"/Applications/Other.app", "/Applications/kite.2.app"}));

  // The control center's own domain: recording options and model dictionaries are written at
  // different times; each keeps what the other (or another program) stored.
  KROPreferenceController::getRecordingOptions();  // the control center has read the domain
  Dictionary stored = onDisk(kDomain).dictionaryValue();
  stored["Supported Models"] = Dictionary{{"KROPhoneTarn", Dictionary{{"AudioOutVolume", 0.4}}}};
  storeAsAnotherProgram(kDomain, stored);
  KROPreferenceController::setRecordingOptions(Dictionary{{"Recording Notice", false}});
  EXPECT_EQ(onDisk(kDomain)["Supported Models"]["KROPhoneTarn"]["AudioOutVolume"].doubleValue(), 0.4);

  stored = onDisk(kDomain).dictionaryValue();
  stored["Recording Options"] = Dictionary{{"Recording Notice", true}, {"Added elsewhere", 1}};
  storeAsAnotherProgram(kDomain, stored);
  kro::KROPhone::setConfigurationForPhone(Dictionary{{"AudioOutVolume", 0.6}}, "KROPhoneLuma");
  kro::KROConfigurationWriter::shared().flush();
  const Value after = onDisk(kDomain);
  EXPECT_EQ(after["Recording Options"]["Added elsewhere"].integerValue(), 1);
  EXPECT_EQ(after["Supported Models"]["KROPhoneTarn"]["AudioOutVolume"].doubleValue(), 0.4);
  EXPECT_EQ(after["Supported Models"]["KROPhoneLuma"]["AudioOutVolume"].doubleValue(), 0.6);
}

// An unreadable settings file is kept next to where it was before the defaults replace it.
TEST(Settings, AnUnreadableFileIsMovedAsideBeforeTheDefaultsReplaceIt) {
  startAfresh();
  const Value before = onDisk(kDomain);  // put back at the end, for the tests after this one
  std::filesystem::create_directories(fileOf(kDomain).parent_path());
  const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>Supported Models</key><dict><key>KROPh";
  std::ofstream(fileOf(kDomain)) << damaged;
  foundation::setSystemLogHook([](const std::string&) {});  // the line itself: foundation's tests
  EXPECT_TRUE(KROPreferenceController::getRecordingOptions()["Recording Notice"].boolValue());
  foundation::setSystemLogHook({});

  EXPECT_EQ(onDisk(kDomain).dictionaryValue(), (Dictionary{{"Recording Options", Dictionary{{"Recording Notice", true}}}}));
  std::filesystem::path aside = fileOf(kDomain);
  aside += ".unreadable";
  std::ifstream kept(aside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
  if (before.isDictionary()) storeAsAnotherProgram(kDomain, before.dictionaryValue());
  foundation::Preferences::shared().synchronize();
}

// One thread writes every burst, and it does not outlive the state it was started in: the reset
// between two tests (or two fuzz inputs) writes what is pending into the first test's home, and
// the next test's bursts are written in its own home, on its own clock, when they are due.
TEST(Settings, TheWriterStartsEveryTestAfresh) {
  using kro::KROConfigurationWriter;
  auto volumeOf = [](const std::filesystem::path& file, const std::string& model) {
    return foundation::PropertyList::read(file).value_or(Value())["Supported Models"][model]["AudioOutVolume"];
  };
  foundation::Clock::useVirtual();
  KROConfigurationWriter::shared().setConfiguration("KROPhoneTarn", Dictionary{{"AudioOutVolume", 0.25}});
  const auto first = fileOf(kDomain);
  foundation::resetProcessState();
  EXPECT_EQ(volumeOf(first, "KROPhoneTarn").doubleValue(), 0.25);

  kavro::test::TestEnvironment next;
  foundation::Clock::useVirtual();
  const auto second = fileOf(kDomain);
  ASSERT_NE(second, first);
  for (double volume : {0.5, 0.75}) {  // the first burst on the new clock, and one after it
    KROConfigurationWriter::shared().setConfiguration("KROPhoneLuma", Dictionary{{"AudioOutVolume", volume}});
    foundation::Clock::sleepFor(KROConfigurationWriter::kCoalescing - seconds(0.1));
    EXPECT_NE(volumeOf(second, "KROPhoneLuma").doubleValue(), volume) << "written before the burst was due";
    foundation::Clock::sleepFor(seconds(0.2));
    EXPECT_EQ(volumeOf(second, "KROPhoneLuma").doubleValue(), volume);
  }
  EXPECT_TRUE(volumeOf(second, "KROPhoneTarn").isNull());
  EXPECT_TRUE(volumeOf(first, "KROPhoneLuma").isNull());
  foundation::resetProcessState();
}

// A volume key steps the volume and stores it in the model dictionary; the disk stays off the
// key path. The steps of one burst become one write a moment later, with the value the last step
// stored; a handset that goes, or the program quitting, writes what is pending at once.
class SettingsWrittenBehind : public kavro::test::Kite2Fixture {
 protected:
  void SetUp() override {
    startAfresh();
    Kite2Fixture::SetUp();
  }
  static constexpr uint32_t kVolumeUp = 0x42, kVolumeDown = 0x12;
  double storedVolume() { return onDisk(kDomain)["Supported Models"]["Kite-2 USB Phone"]["AudioOutVolume"].doubleValue(); }
  double handsetVolume() { return Value(*phone()->getConfiguration())["AudioOutVolume"].doubleValue(); }
};

TEST_F(SettingsWrittenBehind, TheStepsOfABurstBecomeOneWrite) {
  startRunning();
  loop.runFor(seconds(1));  // what the start stored is written
  const double before = storedVolume();
  FolderEvents events;
  for (int step = 0; step < 4; ++step) tap(kVolumeUp);
  tap(kVolumeDown);
  EXPECT_TRUE(events.take().empty()) << "the disk is written on the key path";
  EXPECT_EQ(storedVolume(), before);
  const double last = handsetVolume();
  EXPECT_NE(last, before);
  EXPECT_FLOAT_EQ(float(last), phone()->getAudioOutVolume());

  loop.runFor(kro::KROConfigurationWriter::kCoalescing + seconds(0.1));
  EXPECT_EQ(events.take(), Texts{"replaced " + kDomain + ".plist"});
  EXPECT_EQ(storedVolume(), last);
}

TEST_F(SettingsWrittenBehind, QuittingWritesWhatIsPendingAtOnce) {
  startRunning();
  tap(kVolumeUp);
  tap(kVolumeUp);
  const double last = handsetVolume();
  controller.reset();
  EXPECT_EQ(storedVolume(), last);
}

TEST_F(SettingsWrittenBehind, ADetachedHandsetWritesWhatIsPendingAtOnce) {
  startRunning();
  tap(kVolumeDown);
  const double last = handsetVolume();
  const auto steppedAt = foundation::Clock::now();
  sim->unplug();
  ASSERT_TRUE(loop.runUntil([this] { return phone() == nullptr; }, seconds(3)));
  ASSERT_LT(foundation::Clock::now() - steppedAt, kro::KROConfigurationWriter::kCoalescing);
  EXPECT_EQ(storedVolume(), last);
}
