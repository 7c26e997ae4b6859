// Helpers of the setup utilities' tests: a made-up installation in the test's root, handsets as
// audio devices of the simulated host; the toolkit (ToolkitSupport.h) and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "setup/installation/InstallationLayout.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ToolkitSupport.h"
#include "tests/support/screenshot/Screenshot.h"

namespace kavro::test {

inline std::filesystem::path testRoot() { return TestEnvironment::home() / "root"; }

// Each test starts from an empty root (the tests of one program may share a process and its home).
class SetupTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(testRoot());
    std::filesystem::remove_all(TestEnvironment::home() / "outside");
    std::filesystem::create_directories(testRoot() / "Applications");
  }
};

// Makes `bundle` the main bundle (where the windows find their texts) for a while.
class MainBundle {
 public:
  explicit MainBundle(const std::filesystem::path& bundle) { foundation::Bundle::setMain(foundation::Bundle(bundle)); }
  ~MainBundle() { foundation::Bundle::setMain(foundation::Bundle(foundation::Paths::executablePath().parent_path())); }
};

inline void makeInstallation(const setup::InstallationLayout& layout = {}) {
  layout.create(testRoot(), PLACEHOLDER_APP);
}

// The lines the placeholders of the made-up installation wrote ("tovaCAP started").
inline std::vector<std::string> placeholderLog() {
  return readLines((testRoot() / setup::InstallationLayout::kPlaceholderLog).string());
}

// An audio device of a handset: `uid` holds its family's name; a handset has output channels.
inline sim::AudioDeviceDescription handsetDevice(const std::string& uid, uint32_t outputs = 2) {
  sim::AudioDeviceDescription device;
  device.name = uid;
  device.uid = uid;
  device.inputStreams = {1};
  if (outputs) device.outputStreams = {outputs};
  return device;
}

}  // namespace kavro::test
