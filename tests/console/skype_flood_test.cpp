// kite.2 while the Skype client floods it with status texts of calls it does not have (500 a
// second, five times what the console hands on): the Skype client simulator in this process, the
// real Skype manager and the older display handset's firmware model, on the virtual clock.
#include "console/SkypeControllerInternal.h"
#include "console/skype/SkypeMessageQueue.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;
using kite2::controller::LCM_CALL_INCOMING;
using kite2::controller::LCM_CALL_INPROGRESS;
using foundation::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

using SkypeFloodTest = SimulatedSkypeTest;

// Alice calls 3 s into 10 s of the flood: the handset rings within a few seconds of the flood's
// end, and her call answered in Skype right after the flood shows as soon, not after the texts
// still waiting. The flood is of status texts of calls Skype does not have (each asks for a
// history refresh), or of users who are no contacts (they ask for nothing).
TEST_F(SkypeFloodTest, ACallThatRingsDuringAFloodIsOnTheHandsetWithinSecondsOfItsEnd) {
  struct Flood {
    const char* name;
    std::string (*text)(int n);
  };
  for (const char* line : {"CALL 7 TYPE INCOMING_P2P", "CALL 7 PARTNER_HANDLE alice", "CALL 7 STATUS MISSED"})
    ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  for (const Flood& f : {Flood{"unknown calls", [](int n) { return "CALL " + std::to_string(100000 + n) + " STATUS INPROGRESS"; }},
                         Flood{"strangers", [](int n) { return "USER stranger" + std::to_string(n) + " ONLINESTATUS AWAY"; }}}) {
    SCOPED_TRACE(f.name);
    begin();
    ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(12); })) << "the call history loaded";
    ASSERT_TRUE(shows(0));

    const auto start = Clock::now();
    int sent = 0;
    int alice = 0;
    auto flood = foundation::Timer::scheduled(milliseconds(10), true, [&](foundation::Timer& timer) {
      for (int i = 0; i < 5; ++i) sim->notify(f.text(sent++));
      if (!alice && Clock::now() - start >= seconds(3)) alice = sim->calls().incomingCall("alice");
      if (sent == 5000) timer.invalidate();
    });
    const auto floodEnd = start + seconds(10);

    ASSERT_TRUE(runUntil([&] { return controller->screenState() == LCM_CALL_INCOMING; }, floodEnd + seconds(3) - start))
        << "rang unseen";
    EXPECT_TRUE(runUntil([&] { return line(6) == "    Ally" && handset->state().buzzerOn; }, seconds(1)));
    EXPECT_EQ(controller->activeCallID(), uint32_t(alice));

    ASSERT_TRUE(runUntil([&] { return Clock::now() >= floodEnd && sent == 5000; }, seconds(10)));
    const auto manager = std::dynamic_pointer_cast<SkypeManager>(controller->_getSkypeManager());
    ASSERT_TRUE(manager);
    ASSERT_FALSE(manager->getSkypeMessageQueue()->idle()) << "texts of the flood still wait";
    ASSERT_EQ(sim->apply("CALL " + std::to_string(alice) + " STATUS INPROGRESS"), std::nullopt);
    EXPECT_TRUE(runUntil([&] { return controller->screenState() == LCM_CALL_INPROGRESS; }, seconds(3)))
        << "the answer waited behind the flood";
    EXPECT_TRUE(runUntil([&] { return !handset->state().buzzerOn; }, seconds(1)));

    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
    sim->apply("far-hangs-up alice");
    foundation::RunLoop::main().runUntilIdle();
  }
}

}  // namespace
