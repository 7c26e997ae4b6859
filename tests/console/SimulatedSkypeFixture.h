// kite.2's controller with the real Skype manager against the Skype client simulator in this
// process (protocol 2), and the older display handset's firmware model, on the virtual clock.
// The controller acts on Skype's results and the handset's keys (not only records them).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "console/skype/SkypeManager.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/skype/InProcessTransport.h"
#include "simulators/skype/SkypeSimulator.h"
#include "tests/console/ControllerFixture.h"
#include "tests/support/screenshot/Screenshot.h"

namespace kite2::test {

class SimulatedSkypeTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    sim = std::make_unique<skypesim::SkypeSimulator>();
    skypeapi::SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(*sim));
    sim->setCurrentUserHandle("kavrotest");
    sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
    sim->addUser({"bob", "Bob Jones", "", "ONLINE", 3});
    ASSERT_EQ(sim->apply("PROFILE FULLNAME Kavro Tester"), std::nullopt);
  }
  void TearDown() override {
    ControllerTest::TearDown();
    foundation::RunLoop::main().runUntilIdle();
    skypeapi::SkypeAPI::setTransport(nullptr);
    sim.reset();
  }
  std::shared_ptr<HandsetSkypeLink> makeLink() override { return SkypeManager::createInstance(); }

  static constexpr uint32_t kLocation = 0x1A200000;

  void begin() {
    handset = &plug(kLocation);
    start();
    controller->handleResults = true;
  }
  // Runs until the screen state is `state` and the handset has taken every queued command.
  // The handset's sender takes its commands on a thread of its own, which does not wake the main
  // loop: the screen is looked at after whatever the loop handles, and at least every 10 ms.
  bool shows(uint32_t state) {
    const auto shown = [&] {
      const auto command = controller->_getHidCommand();
      return controller->screenState() == state && command && command->queuedCommandCount() == 0 &&
             controller->pendingResponses() == 0;
    };
    auto& loop = foundation::RunLoop::main();
    const auto deadline = foundation::Clock::now() + foundation::seconds(10);
    while (!shown()) {
      if (foundation::Clock::now() >= deadline) return false;
      loop.runMode(foundation::RunLoopMode::Default,
                   std::min(deadline, foundation::Clock::now() + std::chrono::milliseconds(10)), true);
    }
    settle();
    return true;
  }
  std::string line(int page) const { return handset->display().textLine(page); }
  void keepPicture(const std::string& name) const {
    std::filesystem::create_directories(kavro::test::screenshotFolder());
    EXPECT_EQ(handset->writePng(kavro::test::screenshotFolder() / ("kite2-" + name + ".png")), 0);
  }
  size_t reportsWith(uint8_t code) const {
    size_t n = 0;
    for (const auto& r : handset->receivedReports()) n += r[2] == code;
    return n;
  }

  std::unique_ptr<skypesim::SkypeSimulator> sim;
  displayhandset::DisplayHandset* handset = nullptr;
};

}  // namespace kite2::test
