#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "setup/common/SetupRoot.h"
#include "setup/common/getDeviceUIDList.h"
#include "tests/setup/support/SetupSupport.h"

namespace fs = std::filesystem;
using kavro::test::handsetDevice;

namespace {

struct Counts {
  int32_t kvh = -1, kite2 = -1;
  bool operator==(const Counts&) const = default;
};

Counts count() {
  Counts c;
  setup::getDeviceUIDList(&c.kvh, &c.kite2);
  return c;
}

}  // namespace

TEST(getDeviceUIDList, CountsOutputDevicesByTheFirstFamilyNameInTheirUID) {
  auto host = sim::SimAudioHost::install();  // the built-in default: no handset
  EXPECT_EQ(count(), (Counts{0, 0}));

  const struct {
    std::vector<sim::AudioDeviceDescription> devices;
    Counts counts;
  } cases[] = {
      {{handsetDevice("KAVROUSBAudio:Kite-1 USB Phone:1A200000:1")}, {1, 0}},
      {{handsetDevice("KAVROUSBAudio:kite.2 USB Phone:1A200000:1")}, {0, 1}},
      {{handsetDevice("LUMA"), handsetDevice("Tarn"), handsetDevice("KT-71.1"), handsetDevice("KT-71.2"),
        handsetDevice("LM-40")},
       {5, 0}},
      {{handsetDevice("KAVROUSBAudio:Tarn USB Phone:1:1"), handsetDevice("KAVROUSBAudio:Tarn USB Phone:2:1")}, {2, 0}},
      // The order of the names decides: "kite.2" comes before "LUMA", "Kite-1 USB Phone" before "kite.2".
      {{handsetDevice("kite.2-LUMA")}, {0, 1}},
      {{handsetDevice("Kite-1 USB Phone kite.2")}, {1, 0}},
      {{handsetDevice("LUMA"), handsetDevice("kite.2")}, {1, 1}},
      // Input only: not a handset whatever its uid; several output streams add up.
      {{handsetDevice("LUMA", 0), handsetDevice("kite.2", 0)}, {0, 0}},
      // Case-sensitive; other names are no family.
      {{handsetDevice("luma"), handsetDevice("Kite.2"), handsetDevice("KAVROUSBAudio:Kite-2 USB Phone:1:1")}, {0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<coreaudio::AudioDeviceID> added;
    for (const auto& device : c.devices) added.push_back(host->addDevice(device));
    EXPECT_EQ(count(), c.counts) << c.devices.front().uid;
    for (auto id : added) host->removeDevice(id);
  }

  // A device whose uid or stream configuration cannot be read is passed over.
  const auto luma = host->addDevice(handsetDevice("LUMA"));
  auto multi = handsetDevice("kite.2");
  multi.outputStreams = {0, 2};
  host->addDevice(multi);
  EXPECT_EQ(count(), (Counts{1, 1}));
  host->failProperty(luma, coreaudio::kAudioDevicePropertyDeviceUID, coreaudio::kAudioHardwareUnspecifiedError);
  EXPECT_EQ(count(), (Counts{0, 1}));
  host->clearFailures();
  host->failProperty(luma, coreaudio::kAudioDevicePropertyStreamConfiguration,
                     coreaudio::kAudioHardwareUnspecifiedError, coreaudio::kAudioObjectPropertyScopeOutput);
  EXPECT_EQ(count(), (Counts{0, 1}));

  // No device list at all: no handset.
  coreaudio::installBackend(nullptr);
  EXPECT_EQ(count(), (Counts{0, 0}));
}

TEST(SetupRoot, TheUtilitiesActOnlyOnARootOfTheirOwn) {
  for (const char* refused : {"", "/", "//", "/.", "/tmp/.."}) {
    setenv("KAVRO_ROOT", refused, 1);
    EXPECT_TRUE(setup::rootRefusal()) << refused;
  }
  unsetenv("KAVRO_ROOT");
  EXPECT_TRUE(setup::rootRefusal());
  setenv("KAVRO_ROOT", kavro::test::testRoot().c_str(), 1);
  EXPECT_FALSE(setup::rootRefusal());
}

TEST(SetupRoot, TheProgramsRefuseToStartWithoutARoot) {
  kavro::test::makeInstallation();
  const fs::path apps = kavro::test::testRoot() / "Applications";
  for (const char* program : {"before-setup-note", "after-setup-note", "kavro-uninstaller", "kavro-make-installation"}) {
    for (const char* root : {"", "/"}) {
      setenv("KAVRO_ROOT", root, 1);
      kavro::test::ChildProcess child({std::string(KAVRO_BIN_DIR) + "/" + program});
      ASSERT_TRUE(child.started());
      const int status = child.wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << program << " with \"" << root << "\"";
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 5);
  EXPECT_TRUE(kavro::test::placeholderLog().empty());
}
