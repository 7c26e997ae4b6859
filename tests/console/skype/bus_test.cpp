// The console's Skype layer and the control center's simulator side by side: skypesim as a
// program on a private session bus, on the real clock.
#include <gtest/gtest.h>

#include "platform/skypeapi/DBusSkypeTransport.h"
#include "tests/console/skype/SkypeLayerFixture.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

class SkypeLayerBusTest : public kavro::test::SkypeLayerTest {
 protected:
  void SetUp() override {
    if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    ASSERT_TRUE(bus.running()) << "cannot start a dbus-daemon";
    useTransport(std::make_shared<skypeapi::DBusSkypeTransport>());
  }

  kavro::test::PrivateSessionBus bus;  // first: it outlives everything that talks on it
};

TEST_F(SkypeLayerBusTest, ConsoleAttachesAsAProtocolTwoClientAndLoadsItsLists) {
  const auto home = kavro::test::TestEnvironment::home();
  const std::string log = (home / "skypesim.log").string(), scenario = (home / "world.txt").string();
  kavro::test::writeFile(scenario,
                         "USER alice FULLNAME Alice Smith\nUSER alice DISPLAYNAME Ally\n"
                         "CALL 7 TYPE INCOMING_P2P\nCALL 7 PARTNER_HANDLE alice\nCALL 7 STATUS FINISHED\n"
                         "VOICEMAIL 2 PARTNER_HANDLE alice\n");
  kavro::test::RecordingController controller;
  auto manager = makeManager();
  controller.attachTo(manager, true);
  // The client starts after us: its arrival starts the attach.
  kavro::test::ChildProcess sim({SKYPESIM_PROGRAM, "--log", log, "--scenario", scenario});
  attach(manager);
  ASSERT_TRUE(runUntil(
      [&] { return controller.has("12 0 -") && controller.has("18 1 -") && manager->getOnScreenName("alice") == "Ally"; },
      30));
  EXPECT_EQ(manager->getSkypeCallList()->getAllCallListHandlebyIndex(0), "alice");

  const auto lines = kavro::test::readLines(log);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "< NAME console_skype_tests");
  std::vector<std::string> protocols;
  for (const auto& line : lines) {
    if (line.starts_with("< PROTOCOL")) protocols.push_back(line);
  }
  EXPECT_EQ(protocols, std::vector<std::string>{"< PROTOCOL 2"});
  EXPECT_EQ(sim.terminate(), 0);
}

}  // namespace
