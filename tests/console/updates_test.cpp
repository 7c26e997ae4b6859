// Skype's reports of a changed call history reach the call-list screen that shows it, and draw
// nothing while another screen is shown: the Skype client simulator in this process, the real
// Skype manager and the older display handset's firmware model, on the virtual clock.
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

class UpdatesTest : public SimulatedSkypeTest {
 protected:
  size_t historyReports() const {
    const auto all = controller->dispatched();
    return size_t(std::count_if(all.begin(), all.end(), [](const TestController::Result& r) { return r.code == 12; }));
  }
  bool anyLineIs(const std::string& text) const {
    for (int page = 0; page < 8; ++page)
      if (line(page) == text) return true;
    return false;
  }
};

// The dialed calls are shown when the client's history is cleared: the list is made again and
// says that it is empty. On the idle screen the same report draws nothing.
TEST_F(UpdatesTest, AChangedCallHistoryRedrawsTheCallListShownAndNothingElse) {
  for (const char* text : {"CALL 40 TYPE OUTGOING_P2P", "CALL 40 PARTNER_HANDLE bob", "CALL 40 TIMESTAMP 1767500000",
                           "CALL 40 STATUS FINISHED"})
    ASSERT_EQ(sim->apply(text), std::nullopt) << text;
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(12); })) << "the call history is loaded";
  ASSERT_TRUE(shows(0));

  // On the idle screen a changed history draws nothing (the clock has been drawn once by now).
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(1100));
  const size_t reports = handset->receivedReports().size();
  size_t before = historyReports();
  ASSERT_EQ(sim->apply("notify CALLHISTORYCHANGED"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return historyReports() > before; }));
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(handset->receivedReports().size(), reports);

  handset->pressKey(kRightSoft);
  ASSERT_TRUE(shows(3));
  EXPECT_EQ(line(4), "01Bob Jones");
  before = historyReports();
  ASSERT_EQ(sim->apply("clear-history"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return historyReports() > before; }));
  ASSERT_TRUE(shows(3));
  keepPicture("dialed-calls-emptied");
  EXPECT_TRUE(anyLineIs("  No items") || anyLineIs("No items")) << handset->describe();
  EXPECT_NE(line(4), "01Bob Jones");

}

// A contact deleted while a custom group is shown (reached with the contacts key): that group is
// made again without the contact.
TEST_F(UpdatesTest, AContactDeletedWhileItsCustomGroupIsShownLeavesTheGroup) {
  for (const char* text : {"GROUP 12 DISPLAYNAME Family", "GROUP 12 USERS alice, bob"})
    ASSERT_EQ(sim->apply(text), std::nullopt) << text;
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(shows(0));
  handset->pressKey(0x1E);  // Down: every contact
  ASSERT_TRUE(shows(8));
  handset->pressKey(0x21);  // contacts: no SkypeOut contact, so the first custom group
  ASSERT_TRUE(shows(8));
  ASSERT_EQ(line(6).substr(line(6).find_first_not_of(' ')), "Family");
  ASSERT_EQ(line(3), "  Ally");
  ASSERT_EQ(sim->apply("USER alice BUDDYSTATUS 1"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(19); }));
  ASSERT_TRUE(shows(8));
  EXPECT_EQ(line(6).substr(line(6).find_first_not_of(' ')), "Family");
  EXPECT_EQ(line(3), "  Bob Jones");
}

}  // namespace
