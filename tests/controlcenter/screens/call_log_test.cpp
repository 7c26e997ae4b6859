// The call logs: the chooser, the browser of one log (its 15 newest calls, the seen flag sent
// for the call shown, calling back, refreshes while the history changes) and the details.
#include <cstdlib>
#include <ctime>

#include "controlcenter/screens/CallDetailScreen.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/CallListSelectScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "tests/controlcenter/screens/ScreensFixture.h"
#include "tests/controlcenter/screens/skype_model_script.h"

using namespace screens;
using namespace screens::test;

namespace {

constexpr int32_t kIncoming = 2, kOutgoing = 3;
constexpr int32_t kFinished = 7, kMissed = 8;

class CallLogTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    setenv("TZ", "TST-8", 1);  // eight hours east of UTC
    tzset();
    manager = makeRegisteredManager();
  }

  // Missed calls 101 to 100 + n, the greatest number the newest.
  void fileMissedCalls(int n) {
    for (int i = 1; i <= n; ++i)
      model->classifyCall(makeCallRecord({.id = std::to_string(100 + i), .status = kMissed,
                                          .handle = "caller" + std::to_string(i), .name = "Caller " + std::to_string(i),
                                          .timestamp = std::to_string(1700000000 + i), .seen = false}));
  }

  std::shared_ptr<CallListScreen> openLog(int32_t type) {
    auto screen = std::make_shared<CallListScreen>(type);
    manager->pushScreen(screen);
    return screen;
  }

  Texts seenCommands() const {
    Texts seen;
    for (const auto& c : skypeCommands)
      if (c.find(" SEEN ") != std::string::npos) seen.push_back(c);
    return seen;
  }

  SkypeController* model = SkypeController::getInstance();
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(CallLogTest, ChooserCyclesTheThreeLogsAndOpensTheOneUnderTheCursor) {
  manager->onLeftMenu();  // idle: menu
  manager->onLeftMenu();  // menu entry 0: the chooser
  ASSERT_TRUE((stackIs<IdleScreen, MenuScreen, CallListSelectScreen>(*manager)));
  auto& chooser = static_cast<CallListSelectScreen&>(*manager->screenStack().back());
  std::vector<int32_t> cursors;
  for (int i = 0; i < 4; ++i) {
    manager->onDown();
    cursors.push_back(chooser.currentItemIndex());
  }
  manager->onUp();
  cursors.push_back(chooser.currentItemIndex());
  EXPECT_EQ(cursors, (std::vector<int32_t>{1, 2, 0, 1, 0}));
  manager->onUp();  // from the first log to the last: the separator never takes the cursor
  EXPECT_EQ(chooser.currentItemIndex(), 2);
  manager->onYes();  // only the left soft key opens
  EXPECT_TRUE(isExactly<CallListSelectScreen>(*manager->screenStack().back()));
  manager->onLeftMenu();
  ASSERT_TRUE(isExactly<CallListScreen>(*manager->screenStack().back()));
  EXPECT_EQ(static_cast<CallListScreen&>(*manager->screenStack().back()).currentListType(), CallListScreen::kReceived);
}

TEST_F(CallLogTest, ABrowserShowsTheFifteenNewestAndWrapsAround) {
  fileMissedCalls(20);
  auto log = openLog(CallListScreen::kMissed);
  ASSERT_EQ(log->sortedCallIDs().size(), 15u);
  EXPECT_EQ(log->sortedCallIDs().front(), "120");
  EXPECT_EQ(log->sortedCallIDs().back(), "106");
  // Opening it showed the newest call, and told Skype it has been seen.
  EXPECT_EQ(seenCommands(), Texts{"SET CALL 120 SEEN TRUE"});

  manager->onUp();
  EXPECT_EQ(log->currentCall(), 14);  // from the first to the last of the fifteen
  manager->onDown();
  EXPECT_EQ(log->currentCall(), 0);
  for (int i = 0; i < 15; ++i) manager->onDown();
  EXPECT_EQ(log->currentCall(), 0);
  // Every picture with a call on it marks that call seen, also one seen already.
  EXPECT_EQ(seenCommands().size(), 18u);
  EXPECT_EQ(seenCommands()[1], "SET CALL 106 SEEN TRUE");

  skypeCommands.clear();
  manager->onYes();
  EXPECT_EQ(skypeCommands, (Texts{"CALL caller20"}));
}

TEST_F(CallLogTest, AnEmptyLogSaysSoAndItsKeysDoNothing) {
  auto log = openLog(CallListScreen::kReceived);
  skypeCommands.clear();
  for (auto key : {&ScreenManager::onUp, &ScreenManager::onDown, &ScreenManager::onYes, &ScreenManager::onLeftMenu})
    ((*manager).*key)();
  EXPECT_EQ(log->currentCall(), 0);
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_TRUE(isExactly<CallListScreen>(*manager->screenStack().back()));
  expectGolden(device->pictures.back(), "call_log_empty");
}

// The history changes under an open browser ("CALLHISTORYCHANGED" reloads it through the data
// model): the cursor follows its call, or keeps its place modulo the new length when the call
// went, and never points past the list.
TEST_F(CallLogTest, CallHistoryChangedRefreshesTheBrowsersAndKeepsTheirCursors) {
  SkypeScript script(skypeReplies);
  skypeReplies["SEARCH CALLS"] = "CALLS 103, 102, 101";
  for (const char* id : {"101", "102", "103"}) {
    script.call(id, "MISSED", "INCOMING_P2P", "0", std::string("1700000") + id);
  }
  model->updateCalls();
  auto log = openLog(CallListScreen::kMissed);
  manager->onDown();  // on call 102
  ASSERT_EQ(entryUnder(log->sortedCallIDs(), log->currentCall()), "102");
  manager->onLeftMenu();  // the details above it
  ASSERT_TRUE(isExactly<CallDetailScreen>(*manager->screenStack().back()));

  // A newer call comes in: call 102 moves down one, the cursor with it.
  skypeReplies["SEARCH CALLS"] = "CALLS 104, 103, 102, 101";
  script.call("104", "MISSED", "INCOMING_P2P", "0", "1700000104");
  model->skypeNotificationReceived("CALLHISTORYCHANGED");
  EXPECT_EQ(log->sortedCallIDs(), (Texts{"104", "103", "102", "101"}));
  EXPECT_EQ(log->currentCall(), 2);
  EXPECT_TRUE(device->pictures.back().samePixels(manager->screenStack().back()->getComposedImage()));

  // Every call goes, then one comes back: the cursor names it, not the place it had.
  skypeReplies["SEARCH CALLS"] = "CALLS ";
  model->skypeNotificationReceived("CALLHISTORYCHANGED");
  skypeReplies["SEARCH CALLS"] = "CALLS 104";
  model->skypeNotificationReceived("CALLHISTORYCHANGED");
  EXPECT_EQ(log->currentCall(), 0);
  skypeCommands.clear();
  manager->onYes();
  EXPECT_EQ(skypeCommands, (Texts{"CALL alice"}));
}

TEST_F(CallLogTest, TheCursorStaysInsideAListThatShrinksUnderIt) {
  fileMissedCalls(8);
  auto log = openLog(CallListScreen::kMissed);
  for (int i = 0; i < 7; ++i) manager->onDown();  // the eighth, the oldest call
  for (int i = 1; i <= 3; ++i) model->classifyCall(makeCallRecord({.id = std::to_string(100 + i), .status = kFinished}));
  log->onCallInfoUpdated(nullptr, *manager);
  EXPECT_EQ(log->sortedCallIDs().size(), 5u);
  EXPECT_EQ(log->currentCall(), 2);  // 7 modulo 5
  expectGolden(device->pictures.back(), "call_log_missed_third");
}

TEST_F(CallLogTest, DetailsShowTheLocalDateAndMoveTheBrowserBeneath) {
  model->classifyCall(makeCallRecord({.id = "7", .type = kOutgoing, .handle = "+886223456789", .name = "",
                                      .timestamp = "1700000000"}));
  model->classifyCall(makeCallRecord({.id = "8", .type = kOutgoing, .handle = "bob", .name = "Bob Jones",
                                      .timestamp = "1700003600"}));
  auto log = openLog(CallListScreen::kDialed);
  manager->onDown();
  manager->onLeftMenu();
  ASSERT_TRUE((stackIs<IdleScreen, CallListScreen, CallDetailScreen>(*manager)));
  // 2023-11-14 22:13:20 UTC is 06:13 on the 15th eight hours east; the name is the number.
  expectGolden(device->pictures.back(), "call_detail");
  manager->onUp();
  EXPECT_EQ(log->currentCall(), 0);
  skypeCommands.clear();
  manager->onLeftMenu();
  manager->onYes();
  EXPECT_EQ(skypeCommands, (Texts{"CALL bob", "CALL bob"}));
  manager->onRightMenu();
  ASSERT_TRUE((stackIs<IdleScreen, CallListScreen>(*manager)));
  EXPECT_EQ(log->currentCall(), 0);
  expectGolden(device->pictures.back(), "call_log_dialed");

  // A call the model no longer holds: the details say so, and call nobody.
  model->skypeDettached();  // the model empties; the handset shows the disconnected root
  manager->pushScreen(std::make_shared<CallDetailScreen>(log));
  expectGolden(device->pictures.back(), "call_detail_no_info");
  skypeCommands.clear();
  manager->onYes();
  EXPECT_TRUE(skypeCommands.empty());
}

TEST_F(CallLogTest, AStrangerShowsAsOffline) {
  model->classifyContact(makeContact("alice", "Alice", 5));
  model->classifyCall(makeCallRecord({.id = "1", .handle = "alice", .name = "Alice"}));
  auto log = openLog(CallListScreen::kReceived);
  const graphics::Image known = device->pictures.back();
  model->classifyContact(makeContact("alice", "Alice", 4));
  log->onCallInfoUpdated(nullptr, *manager);
  const graphics::Image offline = device->pictures.back();
  model->classifyContact(makeContact("alice", "Alice", 5, 0));  // no longer a contact
  log->onCallInfoUpdated(nullptr, *manager);
  EXPECT_FALSE(device->pictures.back().samePixels(known));
  EXPECT_TRUE(device->pictures.back().samePixels(offline));
}

TEST_F(CallLogTest, Pictures) {
  model->classifyCall(makeCallRecord({.id = "9", .status = kMissed, .handle = "maximilian.longname",
                                      .name = "Maximilian Alexander Longname-Smythe", .seen = false}));
  manager->pushScreen(std::make_shared<CallListSelectScreen>());
  expectGolden(device->pictures.back(), "call_log_chooser");
  manager->onDown();
  manager->onDown();
  expectGolden(device->pictures.back(), "call_log_chooser_last");
  openLog(CallListScreen::kMissed);
  expectGolden(device->pictures.back(), "call_log_missed_long_name");
}

TEST_F(CallLogTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  model->classifyCall(makeCallRecord({.id = "9", .status = kMissed, .handle = "wang", .name = "王小明", .seen = false}));
  manager->pushScreen(std::make_shared<CallListSelectScreen>());
  expectGolden(device->pictures.back(), "call_log_chooser_zh-Hant");
  auto log = openLog(CallListScreen::kMissed);
  expectGolden(device->pictures.back(), "call_log_missed_zh-Hant");
  manager->onLeftMenu();
  expectGolden(device->pictures.back(), "call_detail_zh-Hant");
  manager->pushScreen(std::make_shared<CallListScreen>(CallListScreen::kDialed));
  expectGolden(device->pictures.back(), "call_log_empty_zh-Hant");
}
