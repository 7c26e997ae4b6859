// Shared by the display tests: the firmware model of the older display handset with a started
// command object on the virtual clock, the console's bundle data of the source tree in a chosen
// language, and golden pictures of the handset's display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/HIDCommand.h"
#include "console/HandsetRecord.h"
#include "console/display/CustomLCMScreen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/graphics/Png.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "tests/support/GoldenPicture.h"

namespace kite2::test {

using displayhandset::Report;

inline void useLanguage(const std::string& language) {
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value(language)}),
                                             foundation::Preferences::kGlobalDomain);
}

inline foundation::Bundle consoleBundle() { return foundation::Bundle(KITE2_RESOURCES); }

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    foundation::Clock::useVirtual();
    useLanguage("en");
    handset = displayhandset::DisplayHandset::plug();
    auto command = std::shared_ptr<HIDCommand>(vardausb::P_HIDCommand::create<HIDCommand>(handset->deviceRef()));
    ASSERT_TRUE(command);
    ASSERT_TRUE(command->start([](const std::any&, uint16_t) {}));
    ASSERT_TRUE(waitFor([&] { return command->fwVersion().has_value(); }));
    auto record = std::make_shared<HandsetRecord>();
    record->deviceRef = handset->deviceRef();
    record->hidCommand = command;
    records = {record};
    firstReport = handset->receivedReports().size();
  }
  void TearDown() override {
    for (auto& record : records)
      if (record && record->hidCommand) record->hidCommand->stop();
    records.clear();
    handset.reset();
  }

  // A screen reading the bundle in the language (a new bundle, so nothing of another is cached).
  CustomLCMScreen screen(const std::string& language = "en") {
    useLanguage(language);
    return CustomLCMScreen(consoleBundle());
  }

  template <class Pred>
  bool waitFor(Pred pred, foundation::Clock::duration timeout = foundation::seconds(10)) {
    const auto deadline = foundation::Clock::now() + timeout;
    while (!pred()) {
      if (foundation::Clock::now() >= deadline) return false;
      foundation::Clock::sleepFor(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Lets the handset take everything queued.
  void drain() {
    ASSERT_TRUE(waitFor([&] { return records.front()->hidCommand->queuedCommandCount() == 0; }));
    foundation::Clock::sleepFor(std::chrono::milliseconds(200));
  }
  // The reports the handset received since the firmware query.
  std::vector<Report> screenReports() {
    auto all = handset->receivedReports();
    return std::vector<Report>(all.begin() + static_cast<std::ptrdiff_t>(firstReport), all.end());
  }

  std::unique_ptr<displayhandset::DisplayHandset> handset;
  HandsetRecords records;
  size_t firstReport = 0;
};

// Compares the picture with its golden PNG (KAVRO_UPDATE_GOLDEN=1 writes it instead) and keeps a
// copy in the build folder's screenshots.
inline void expectGolden(const graphics::Image& image, const std::string& name) {
  std::filesystem::create_directories(KITE2_SCREENSHOTS);
  graphics::writePng(image, std::filesystem::path(KITE2_SCREENSHOTS) / ("kite2-" + name + ".png"));
  kavro::test::expectGoldenPicture(image, KITE2_DISPLAY_GOLDEN, name);
}

}  // namespace kite2::test
