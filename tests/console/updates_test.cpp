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
  size_t reportsOf(int code) const {
    const auto all = controller->dispatched();
    return size_t(std::count_if(all.begin(), all.end(), [code](const TestController::Result& r) { return r.code == code; }));
  }
  size_t historyReports() const { return reportsOf(12); }
  size_t contactChanges() const { return reportsOf(19); }
  // Attached, with one dialed call (to bob) in the history, on the idle screen.
  void readyWithADialedCall() {
    for (const char* text : {"CALL 40 TYPE OUTGOING_P2P", "CALL 40 PARTNER_HANDLE bob", "CALL 40 TIMESTAMP 1767500000",
                             "CALL 40 STATUS FINISHED"})
      ASSERT_EQ(sim->apply(text), std::nullopt) << text;
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(12); })) << "the call history is loaded";
    ASSERT_TRUE(shows(0));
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
  ASSERT_NO_FATAL_FAILURE(readyWithADialedCall());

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

// The history is cleared while a dialed call's detail is shown: the dialed calls come back with
// the empty list's screen, the title in the handset's own letters and "No items" inverted.
TEST_F(UpdatesTest, TheDetailOfACallGoneWithTheWholeHistoryGivesWayToTheEmptyList) {
  ASSERT_NO_FATAL_FAILURE(readyWithADialedCall());
  handset->pressKey(kRightSoft);
  ASSERT_TRUE(shows(3));
  handset->pressKey(kLeftSoft);
  ASSERT_TRUE(shows(6));
  ASSERT_EQ(line(4), "  bob");

  const size_t before = historyReports();
  ASSERT_EQ(sim->apply("clear-history"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return historyReports() > before; }));
  ASSERT_TRUE(shows(3));
  keepPicture("call-detail-emptied");
  EXPECT_EQ(line(6), "   Dialed");
  EXPECT_EQ(line(4), "");
  EXPECT_EQ(line(3), "  No items");
  for (int cell = 0; cell < 12; ++cell) EXPECT_TRUE(handset->display().textInverted(3, cell)) << cell;
}

// How a custom group comes on the screen: each key and the state it leads to.
struct GroupWay {
  const char* name;
  std::vector<std::pair<uint8_t, uint32_t>> keys;
};

void PrintTo(const GroupWay& way, std::ostream* os) { *os << way.name; }

class GroupUpdatesTest : public UpdatesTest, public testing::WithParamInterface<GroupWay> {};

// A contact deleted while a custom group is shown: that group is made again without the contact.
TEST_P(GroupUpdatesTest, AContactDeletedWhileItsCustomGroupIsShownLeavesTheGroup) {
  for (const char* text : {"GROUP 12 DISPLAYNAME Family", "GROUP 12 USERS alice, bob"})
    ASSERT_EQ(sim->apply(text), std::nullopt) << text;
  begin();
  ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
  ASSERT_TRUE(shows(0));
  for (const auto& [key, state] : GetParam().keys) {
    handset->pressKey(key);
    ASSERT_TRUE(shows(state)) << int(key);
  }
  ASSERT_EQ(line(6).substr(line(6).find_first_not_of(' ')), "Family");
  ASSERT_EQ(line(3), "  Ally");
  const size_t changes = contactChanges();
  ASSERT_EQ(sim->apply("USER alice BUDDYSTATUS 1"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return contactChanges() > changes; }));
  ASSERT_TRUE(shows(8));
  EXPECT_EQ(line(6).substr(line(6).find_first_not_of(' ')), "Family");
  EXPECT_EQ(line(3), "  Bob Jones");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GroupUpdatesTest,
    testing::Values(
        // Down on the idle screen shows every contact; the contacts key then steps to the first
        // custom group, as there is no SkypeOut contact.
        GroupWay{"ContactsKey", {{kDown, 8}, {kContacts, 8}}},
        // The menu's contacts row, the group list, its second row.
        GroupWay{"GroupList", {{kLeftSoft, 1}, {kDown, 1}, {kLeftSoft, 7}, {kDown, 7}, {kLeftSoft, 8}}}),
    [](const testing::TestParamInfo<GroupWay>& info) { return std::string(info.param.name); });

}  // namespace
