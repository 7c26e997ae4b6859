// The handset's buzzer, light and one-second display timer, driven by Skype's calls and the
// handset's keys: the Skype client simulator in this process, the real Skype manager and the older
// display handset's firmware model, on the virtual clock.
#include <ctime>

#include "platform/foundation/UserDefaults.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

class SignalsTest : public SimulatedSkypeTest {
 protected:
  void TearDown() override {
    defaults().removeObjectForKey("KeyRingerStyle");
    SimulatedSkypeTest::TearDown();
  }
  static foundation::UserDefaults defaults() {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  }
  // Attached with Skype ready and its call history loaded (calls are followed from then on; the
  // history holds one finished call, whose answers complete the loading).
  void ready() {
    for (const char* text : {"CALL 40 TYPE OUTGOING_P2P", "CALL 40 PARTNER_HANDLE bob", "CALL 40 STATUS FINISHED"})
      ASSERT_EQ(sim->apply(text), std::nullopt) << text;
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(12); }));
    ASSERT_TRUE(shows(0));
  }
  void answer() {
    ASSERT_EQ(sim->apply("CALL " + std::to_string(controller->activeCallID()) + " STATUS INPROGRESS"), std::nullopt);
    ASSERT_TRUE(shows(20));
  }
  // A client without the calls of the previous round (each attach reads the whole history).
  void freshClient() {
    skypeapi::SkypeAPI::setTransport(nullptr);
    sim = std::make_unique<skypesim::SkypeSimulator>();
    skypeapi::SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(*sim));
    sim->setCurrentUserHandle("kavrotest");
    sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
    sim->addUser({"bob", "Bob Jones", "", "ONLINE", 3});
    ASSERT_EQ(sim->apply("PROFILE FULLNAME Kavro Tester"), std::nullopt);
  }
  void quit() {
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
    foundation::RunLoop::main().runUntilIdle();
  }
  // The general commands (register 2) the handset received, in order, from the n-th report on.
  std::vector<uint8_t> commandsSince(size_t from, std::initializer_list<uint8_t> codes) const {
    std::vector<uint8_t> out;
    const auto reports = handset->receivedReports();
    for (size_t i = from; i < reports.size(); ++i)
      if (std::find(codes.begin(), codes.end(), reports[i][2]) != codes.end()) out.push_back(reports[i][2]);
    return out;
  }
  static std::string clockNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(foundation::Clock::wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
  }
};

// The stored ring style is loaded into the handset at the attach; an incoming call then rings the
// buzzer, except in the silent style (10), where nothing is loaded and the light blinks instead.
TEST_F(SignalsTest, AnIncomingCallRingsInEachRingStyle) {
  using Pattern = std::array<uint8_t, 5>;
  const Pattern patterns[10] = {
      {0xE6, 0xEA, 0x0A, 0x12, 0x28}, {0x14, 0x6F, 0x03, 0x14, 0x4B}, {0xEA, 0xEE, 0x0A, 0x19, 0x28},
      {0xD2, 0xDA, 0x0A, 0x19, 0x28}, {0xE0, 0xE8, 0x0A, 0x19, 0x28}, {0x0A, 0xE9, 0x02, 0x16, 0x4B},
      {0xE6, 0xEA, 0x0A, 0x0C, 0x28}, {0xE6, 0xEA, 0x05, 0x28, 0x28}, {0xEE, 0xF0, 0x0A, 0x19, 0x28},
      {0xDA, 0xE0, 0x0A, 0x19, 0x28},
  };
  for (int style = 0; style <= 10; ++style) {
    SCOPED_TRACE("ring style " + std::to_string(style));
    defaults().setObject(foundation::Value(std::to_string(style)), "KeyRingerStyle");
    ready();
    EXPECT_EQ(reportsWith(0x86), style < 10 ? 1u : 0u);
    EXPECT_EQ(handset->state().ringPattern, style < 10 ? patterns[style] : Pattern{});
    ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
    ASSERT_TRUE(shows(18));
    EXPECT_EQ(handset->state().buzzerOn, style < 10);
    EXPECT_EQ(reportsWith(0x9A), style < 10 ? 1u : 0u);
    EXPECT_EQ(controller->ledFlashing(), style == 10);
    answer();
    EXPECT_FALSE(handset->state().buzzerOn);
    EXPECT_FALSE(handset->state().ledOn);
    quit();
    freshClient();
  }
}

// A silent call blinks the light one second on, one second off; once answered the light goes off
// at once (also in the middle of an "on" second) and stays off.
TEST_F(SignalsTest, TheLightBlinksWhileTheCallWaitsAndStopsAtOnce) {
  defaults().setObject(foundation::Value("10"), "KeyRingerStyle");
  ready();
  const size_t from = handset->receivedReports().size();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return controller->ledFlashing(); }));
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(2500));
  EXPECT_EQ(controller->screenState(), 18u);
  EXPECT_TRUE(handset->state().ledOn);
  EXPECT_EQ(commandsSince(from, {0x96, 0x95}), (std::vector<uint8_t>{0x96, 0x95, 0x96}));

  const uint32_t id = controller->activeCallID();
  ASSERT_EQ(sim->apply("CALL " + std::to_string(id) + " STATUS INPROGRESS"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !controller->ledFlashing(); }));
  ASSERT_TRUE(runUntil([&] { return !handset->state().ledOn; }, std::chrono::milliseconds(400)))
      << "off before the second is over";
  const size_t blinks = reportsWith(0x96);
  foundation::RunLoop::main().runFor(std::chrono::seconds(5));
  EXPECT_EQ(reportsWith(0x96), blinks);
  EXPECT_FALSE(handset->state().ledOn);
  EXPECT_EQ(commandsSince(from, {0x96, 0x95}).back(), 0x95);
}

// The idle screen's clock follows the minute; the call screen counts the call's time; the
// last-call screen goes back to the idle screen after four idle seconds and the volume page after
// two.
TEST_F(SignalsTest, TheDisplayTimerShowsTheClockAndTheCallTimeAndGoesBackToTheIdleScreen) {
  ready();
  EXPECT_EQ(line(6).substr(7), clockNow());
  foundation::RunLoop::main().runFor(std::chrono::seconds(61));
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(6).substr(7), clockNow()) << "the next minute";

  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  answer();
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(7500));
  // The call's time as Skype last counted it (its count and the display's tick are a second
  // apart at most).
  EXPECT_TRUE(line(2) == "   00:07" || line(2) == "   00:08") << line(2);
  // The screens stay for their idle time in (virtual) seconds from the moment they are shown.
  const auto shownFor = [&](uint32_t state) {
    EXPECT_TRUE(runUntil([&] { return controller->screenState() == state; }));
    const auto shown = foundation::Clock::now();
    EXPECT_TRUE(runUntil([&] { return controller->screenState() == 0; }, std::chrono::seconds(10)));
    return foundation::toSeconds(foundation::Clock::now() - shown);
  };
  ASSERT_EQ(sim->apply("far-hangs-up alice"), std::nullopt);
  const double lastCall = shownFor(21);
  EXPECT_GE(lastCall, 3.0);
  EXPECT_LE(lastCall, 4.0);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(4), "Kavro Tester");

  handset->pressKey(kVolumeUp);
  const double volumePage = shownFor(24);
  EXPECT_GE(volumePage, 1.0);
  EXPECT_LE(volumePage, 2.0);
}

}  // namespace
