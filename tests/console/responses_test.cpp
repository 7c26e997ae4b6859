// kite.2 follows Skype on the handset's screen: the Skype client simulator (protocol 2) in this
// process, the real Skype manager and the older display handset's firmware model, on the virtual
// clock. From Skype's texts to the reports the handset receives and the picture it decodes: the
// logged-out screen at attach, the user's name once Skype is there, an incoming call answered and
// finished, the client lost and back. The pictures are kept in the build folder
// (screenshots/kite2-*.png).
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

using SkypeResponsesTest = SimulatedSkypeTest;

// The handset's text command of a line: head report of code 0xB0 at the page and column.
std::vector<uint8_t> textHead(const displayhandset::DisplayHandset& handset, uint8_t page) {
  std::vector<uint8_t> last;
  for (const auto& r : handset.receivedReports())
    if (r[2] == 0xB0 && r[7] == page) last.assign(r.begin() + 7, r.begin() + 15);
  return last;
}

TEST_F(SkypeResponsesTest, TheScreenFollowsTheUserAndAnIncomingCallFromRingingToItsEnd) {
  // A control character in a name from Skype never reaches a text command.
  ASSERT_EQ(sim->apply("PROFILE FULLNAME Kavro\x1b Tester"), std::nullopt);
  sim->goAway();  // not running yet
  begin();
  ASSERT_TRUE(shows(0));
  keepPicture("logged-out");
  EXPECT_EQ(line(4), "   Skype");
  EXPECT_TRUE(line(6).size() == 12 && line(6)[9] == ':') << "the clock at the right: " << line(6);

  sim->comeBack();
  ASSERT_TRUE(runUntil([&] { return controller->currentUserFullName() == "Kavro Tester"; }));
  ASSERT_TRUE(shows(0));
  keepPicture("logged-in");
  EXPECT_EQ(window.texts.back(), "Ready");
  EXPECT_EQ(line(4), "Kavro Tester");
  EXPECT_EQ(line(2), "");
  // The first text command of the name: page 4, column 0, twelve characters, "Kavro".
  EXPECT_EQ(textHead(*handset, 4), (std::vector<uint8_t>{4, 0, 12, 'K', 'a', 'v', 'r', 'o'}));
  sim->setUserStatus("AWAY");
  ASSERT_TRUE(runUntil([&] { return controller->currentUserStatus() == 3; }));

  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  keepPicture("incoming-call");
  EXPECT_EQ(line(6), "    Ally");
  EXPECT_EQ(line(2), "  Incoming");
  EXPECT_TRUE(handset->state().buzzerOn);
  EXPECT_EQ(reportsWith(0x9A), 1u) << "one ring command";
  EXPECT_EQ(controller->trackedCalls(), 1u);

  // Answered in the Skype client.
  const uint32_t id = controller->activeCallID();
  ASSERT_EQ(sim->apply("CALL " + std::to_string(id) + " STATUS INPROGRESS"), std::nullopt);
  ASSERT_TRUE(shows(20));
  keepPicture("call-in-progress");
  EXPECT_EQ(line(6), "    Ally");
  EXPECT_EQ(line(2), "   00:00");
  EXPECT_FALSE(handset->state().buzzerOn);
  EXPECT_GE(reportsWith(0x9F), 1u);

  foundation::RunLoop::main().runFor(std::chrono::seconds(65));
  ASSERT_EQ(sim->apply("far-hangs-up alice"), std::nullopt);
  ASSERT_TRUE(shows(21));
  keepPicture("last-call");
  EXPECT_EQ(line(6), "");
  EXPECT_EQ(line(4), " Last call");
  EXPECT_EQ(line(2), "   01:05") << "the call's duration";
  EXPECT_EQ(controller->trackedCalls(), 0u);

  // The client goes and comes back.
  sim->goAway();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Skype: Not connected"; }));
  ASSERT_TRUE(shows(0));
  keepPicture("skype-lost");
  EXPECT_EQ(line(4), "   Skype");
  sim->comeBack();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(runUntil([&] { return line(4) == "Kavro Tester"; }));
}

// An incoming call rings the buzzer, unless the user does not want to be disturbed, the ring style
// is silent or another call is in progress: then the light blinks and the buzzer stays silent.
TEST_F(SkypeResponsesTest, AnIncomingCallRingsOrBlinks) {
  struct Case {
    const char* name;
    const char* userStatus;
    bool otherCallInProgress;
    bool rings;
  };
  for (const Case& c : {Case{"online", "ONLINE", false, true}, Case{"do not disturb", "DND", false, false},
                        Case{"another call in progress", "ONLINE", true, false}}) {
    SCOPED_TRACE(c.name);
    sim->setUserStatus(c.userStatus);
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    if (c.otherCallInProgress) {
      ASSERT_EQ(sim->apply("call-from bob"), std::nullopt);
      ASSERT_TRUE(shows(18));
      ASSERT_EQ(sim->apply("CALL " + std::to_string(controller->activeCallID()) + " STATUS INPROGRESS"), std::nullopt);
      ASSERT_TRUE(shows(20));
    }
    const size_t rings = reportsWith(0x9A);
    ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
    ASSERT_TRUE(shows(18));
    EXPECT_EQ(handset->state().buzzerOn, c.rings);
    EXPECT_EQ(reportsWith(0x9A) - rings, c.rings ? 1u : 0u);
    EXPECT_EQ(controller->ledFlashing(), !c.rings);
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
    sim->apply("far-hangs-up alice");
    sim->apply("far-hangs-up bob");
    foundation::RunLoop::main().runUntilIdle();
  }
}

// A call that rings out is missed: the idle screen comes back and the missed-call count is asked
// for; the count that comes first after the attach only clears its flag, a later one shows the
// missed-call notice with the count.
TEST_F(SkypeResponsesTest, AMissedCallShowsTheMissedCallNoticeButTheFirstCountDoesNot) {
  begin();
  ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(13); })) << "the count asked for at the attach";
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(controller->missedCallNumber(), 0u);
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  ASSERT_EQ(sim->apply("far-hangs-up alice"), std::nullopt);
  ASSERT_TRUE(shows(26));
  keepPicture("missed-call");
  EXPECT_EQ(controller->missedCallNumber(), 1u);
  EXPECT_EQ(line(5), "     1");
  EXPECT_FALSE(handset->state().buzzerOn);
  EXPECT_FALSE(controller->ledFlashing());
  EXPECT_EQ(controller->trackedCalls(), 0u);
}

}  // namespace

namespace {

// An outgoing call to a Skype name, placed as the contact list places it, and how it ends: the
// routing screen first, then busy and refused calls go back to the idle screen and a failed call
// shows the failed-call screen with the partner's name.
TEST_F(SkypeResponsesTest, AnOutgoingCallShowsRoutingAndItsEnd) {
  struct Case {
    const char* farSide;
    uint32_t endState;
    std::string top, middle;
  };
  for (const Case& c : {Case{"busy", 0, "", "Kavro Tester"}, Case{"fail", 23, " Bob Jones", ""},
                        Case{"refuse 1", 0, "", "Kavro Tester"}}) {
    SCOPED_TRACE(c.farSide);
    ASSERT_EQ(sim->apply(std::string("far-side bob ") + c.farSide), std::nullopt);
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    std::dynamic_pointer_cast<SkypeManager>(controller->_getSkypeManager())->placeCall("bob");
    ASSERT_TRUE(runUntil([&] { return controller->screenState() == 17 || controller->screenState() == 19; }));
    ASSERT_TRUE(runUntil([&] { return controller->trackedCalls() == 0; }));
    ASSERT_TRUE(shows(c.endState));
    if (c.endState == 23) {
      keepPicture("call-failed");
      EXPECT_EQ(line(6), c.top);
    }
    EXPECT_EQ(line(4), c.middle);
    EXPECT_FALSE(handset->state().buzzerOn);
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
    foundation::RunLoop::main().runUntilIdle();
  }
}

}  // namespace

namespace {

// The idle screen shows the voicemail icon while messages wait unplayed (a bitmap cell at page 6,
// cell 2), and blanks its place (two spaces of text there) once the last has been played.
TEST_F(SkypeResponsesTest, TheIdleScreenShowsWaitingVoicemails) {
  ASSERT_EQ(sim->apply("VOICEMAIL 3 PARTNER_HANDLE alice"), std::nullopt);
  const auto reports = [&](auto match) {
    const auto all = handset->receivedReports();
    return std::count_if(all.begin(), all.end(), match);
  };
  const auto iconCell = [](const displayhandset::Report& r) { return r[2] == ((6 << 5) | 2) && (r[15] & 0xF0) == 0xD0; };
  const auto blank = [](const displayhandset::Report& r) {
    return r[2] == 0xB0 && r[7] == 6 && r[8] == 16 && r[9] == 2 && r[10] == ' ' && r[11] == ' ';
  };
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(runUntil([&] { return reports(iconCell) > 0; }));
  ASSERT_TRUE(shows(0));
  keepPicture("voicemail-waiting");
  const auto blanked = reports(blank);
  ASSERT_EQ(sim->apply("VOICEMAIL 3 STATUS PLAYED"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return reports(blank) == blanked + 1; }));
}

}  // namespace

namespace {

// A call's seconds as Skype counts them, beyond what the handset's cells hold (2^31 s): the time
// drawn each second stays within its nine cells.
TEST_F(SkypeResponsesTest, AHugeCallDurationStaysWithinItsCells) {
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  const std::string call = "CALL " + std::to_string(controller->activeCallID());
  ASSERT_EQ(sim->apply(call + " STATUS INPROGRESS"), std::nullopt);
  ASSERT_TRUE(shows(20));
  ASSERT_EQ(sim->apply(call + " DURATION 2147483648"), std::nullopt);
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(1100));
  ASSERT_TRUE(shows(20));
  EXPECT_EQ(line(2), "   999999:59");
}

}  // namespace
