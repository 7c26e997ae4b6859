// The call screens: how a call is named and timed, what each screen shows, and the exact
// commands their keys send to Skype and the recorder.
#include <functional>

#include "controlcenter/screens/CallFailedScreen.h"
#include "controlcenter/screens/CallFinishedScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/CallMissedScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/PcModeScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/SkypeOutScreen.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

enum Type : int32_t { kIncomingPSTN = 0, kOutgoingPSTN = 1, kIncomingP2P = 2, kOutgoingP2P = 3 };

struct Call {
  std::string id = "42";
  int32_t type = kIncomingP2P;
  std::string name = "Alice";
  std::string handle = "alice";
  std::string confID = "0";
  int32_t participants = 1;
  int32_t duration = 0;
};

std::shared_ptr<callInfo> makeCall(const Call& c) {
  auto call = std::make_shared<callInfo>();
  call->setCallID(c.id);
  call->setType(c.type);
  call->setPartnerName(c.name);
  call->setPartnerHandle(c.handle);
  call->setConfID(c.confID);
  call->setParticipantsCount(c.participants);
  call->setDuration(c.duration);
  return call;
}

class CallScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeManager();
    manager->onSkypeConnected();
  }

  template <class Screen>
  std::shared_ptr<Screen> show(const std::shared_ptr<callInfo>& call) {
    auto screen = std::make_shared<Screen>(call, *manager);
    manager->pushScreen(screen);
    return screen;
  }

  // Calls 10, 11 and 12 of conference 10, filed with the data model; returns call 10.
  std::shared_ptr<callInfo> conferenceOfThree(int32_t type) {
    std::shared_ptr<callInfo> first;
    for (const char* id : {"10", "11", "12"}) {
      auto call = makeCall({.id = id, .type = type, .confID = "10"});
      SkypeController::getInstance()->classifyCall(call);
      if (!first) first = call;
    }
    return first;
  }

  void setBalance(const std::string& hundredths, const std::string& currency) {
    skypeReplies["GET PROFILE PSTN_BALANCE"] = "PROFILE PSTN_BALANCE " + hundredths;
    skypeReplies["GET PROFILE PSTN_BALANCE_CURRENCY"] = "PROFILE PSTN_BALANCE_CURRENCY " + currency;
  }

  void recorderSays(const std::string& text) { RecorderController::getInstance()->handleRecorderResponseMessage(text); }

  // The Skype commands a key sends, the balance queries of the redraw left out.
  Texts callCommandsOf(const std::function<void()>& press) {
    skypeCommands.clear();
    press();
    Texts commands;
    for (const std::string& c : skypeCommands)
      if (!c.starts_with("GET PROFILE")) commands.push_back(c);
    return commands;
  }

  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

// ------------------------------------------------------------------------------ shared rules

TEST_F(CallScreensTest, DurationText) {
  const std::pair<int32_t, const char*> cases[] = {{0, "00:00"},     {59, "00:59"},       {600, "10:00"},
                                                   {3600, "60:00"},  {3601, "01:00:01"},  {7325, "02:02:05"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST_F(CallScreensTest, DisplayNames) {
  SkypeController* skype = SkypeController::getInstance();
  skype->classifyCall(makeCall({.id = "20", .type = kOutgoingP2P, .confID = "5"}));
  skype->classifyCall(makeCall({.id = "30", .type = kOutgoingP2P, .confID = "7"}));
  skype->classifyCall(makeCall({.id = "31", .type = kOutgoingP2P, .confID = "7"}));
  struct Case {
    Call call;
    const char* shown;
    const char* shownWhenFailed;
  };
  const Case cases[] = {
      {{.type = kIncomingP2P}, "Alice", "Alice"},
      {{.type = kIncomingP2P, .name = ""}, "alice", "alice"},  // no display name: the handle
      {{.type = kIncomingPSTN, .participants = 2}, "Conference", "Conference"},
      {{.type = kOutgoingP2P, .participants = 3}, "Alice", "Alice"},  // conference ID "0"
      {{.id = "20", .type = kOutgoingP2P, .confID = "5"}, "Alice", "Conference"},  // alone in it
      {{.id = "30", .type = kOutgoingPSTN, .confID = "7"}, "Conference", "Conference"},
      {{.id = "40", .type = kOutgoingP2P, .confID = "9"}, "Alice", "Conference"},  // no list at all
      {{.type = 9, .participants = 2}, "Conference", "Conference"},
  };
  for (const Case& c : cases) {
    const auto call = makeCall(c.call);
    EXPECT_EQ(callDisplayName(*call), c.shown) << c.call.id << " type " << c.call.type;
    EXPECT_EQ(failedCallDisplayName(*call), c.shownWhenFailed) << c.call.id << " type " << c.call.type;
  }
}

// ------------------------------------------------------------------------------ pictures

TEST_F(CallScreensTest, RingingAndRoutingPictures) {
  setBalance("1234", "EUR");
  const std::shared_ptr<callInfo> p2pIn = makeCall({.type = kIncomingP2P});
  const std::shared_ptr<callInfo> p2pOut = makeCall({.type = kOutgoingP2P, .name = "Bartholomew Longname"});
  const std::shared_ptr<callInfo> pstnIn = makeCall({.type = kIncomingPSTN, .name = "+4930123456", .handle = "+4930123456"});
  const std::shared_ptr<callInfo> pstnOut = makeCall({.type = kOutgoingPSTN, .name = "Bob"});
  expectGolden(CallRingingScreen(p2pIn, *manager).getComposedImage(), "call_ringing_incoming_p2p");
  expectGolden(CallRingingScreen(p2pOut, *manager).getComposedImage(), "call_ringing_outgoing_p2p");
  expectGolden(CallRingingScreen(pstnIn, *manager).getComposedImage(), "call_ringing_incoming_pstn");
  expectGolden(CallRoutingScreen(p2pOut, *manager).getComposedImage(), "call_routing_p2p");
  expectGolden(CallRoutingScreen(pstnOut, *manager).getComposedImage(), "call_routing_pstn");
  expectGolden(CallRoutingScreen(p2pIn, *manager).getComposedImage(), "call_routing_incoming");

  // A currency without an icon: the amount alone, centred; no answer at all: 0.00.
  setBalance("1234", "XYZ");
  expectGolden(CallRingingScreen(pstnOut, *manager).getComposedImage(), "call_ringing_outgoing_pstn_no_icon");
  skypeReplies.clear();
  expectGolden(CallRingingScreen(pstnOut, *manager).getComposedImage(), "call_ringing_outgoing_pstn_no_balance");

  // A long name in the other font wraps over the upper half.
  useLanguage("zh-Hant");
  const auto chinese = makeCall({.type = kIncomingP2P,
                                 .name = "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e\xe7\x8e\x8b\xe5\xb0\x8f"
                                         "\xe6\x98\x8e\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e"});
  expectGolden(CallRingingScreen(chinese, *manager).getComposedImage(), "call_ringing_zh-Hant");
  useLanguage("en");

  // A call of no known type rings blank.
  EXPECT_TRUE(CallRingingScreen(makeCall({.type = 9}), *manager).getComposedImage().samePixels(createEmptyScreen()));
}

TEST_F(CallScreensTest, InProgressAndOnHoldPictures) {
  setBalance("1234", "USD");
  const auto p2p = makeCall({.type = kOutgoingP2P, .duration = 7325});
  const auto pstn = makeCall({.type = kIncomingPSTN, .name = "Bob", .duration = 59});
  CallInProgressScreen inProgress(p2p, *manager);
  const graphics::Image plain = inProgress.getComposedImage();
  expectGolden(plain, "call_in_progress_p2p");
  expectGolden(CallInProgressScreen(pstn, *manager).getComposedImage(), "call_in_progress_pstn");
  expectGolden(CallOnHoldScreen(pstn, *manager).getComposedImage(), "call_on_hold");  // named, no balance

  inProgress.setRecorderStatus(true, RecorderController::kRecording);
  expectGolden(inProgress.getComposedImage(), "call_in_progress_recording");
  inProgress.setRecorderStatus(true, RecorderController::kPaused);
  expectGolden(inProgress.getComposedImage(), "call_in_progress_paused");
  // A recording status while no recorder runs shows the plain call.
  inProgress.setRecorderStatus(false, RecorderController::kRecording);
  EXPECT_TRUE(inProgress.getComposedImage().samePixels(plain));
  inProgress.setRecorderStatus(true, 7);
  EXPECT_TRUE(inProgress.getComposedImage().samePixels(createEmptyScreen()));

  CallOnHoldScreen onHold(p2p, *manager);
  onHold.setRecorderStatus(true, RecorderController::kRecording);
  expectGolden(onHold.getComposedImage(), "call_on_hold_recording");
}

TEST_F(CallScreensTest, EndPictures) {
  expectGolden(CallFinishedScreen(makeCall({.duration = 7325}), *manager).getComposedImage(), "call_finished");
  expectGolden(CallFailedScreen(makeCall({.type = kOutgoingP2P}), *manager).getComposedImage(), "call_failed");
  expectGolden(CallFailedScreen(makeCall({.type = kOutgoingP2P, .confID = "8"}), *manager).getComposedImage(),
               "call_failed_conference");
  for (const char* id : {"1", "2", "3"}) {
    auto missed = makeCall({.id = id});
    missed->setStatus(callInfo::statusFromString("MISSED"));
    SkypeController::getInstance()->classifyCall(missed);
  }
  expectGolden(CallMissedScreen(makeCall({}), *manager).getComposedImage(), "call_missed_three");
}

// ------------------------------------------------------------------------------ ringing and routing keys

TEST_F(CallScreensTest, RingingAnswersOnlyIncomingCallsAndEndsTheWholeConference) {
  auto ringing = show<CallRingingScreen>(makeCall({.type = kIncomingP2P}));
  EXPECT_EQ(callCommandsOf([&] { manager->onYes(); }), Texts{"SET CALL 42 STATUS INPROGRESS"});
  EXPECT_EQ(callCommandsOf([&] { manager->onLeftMenu(); }), Texts{"SET CALL 42 STATUS INPROGRESS"});
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }), Texts{"SET CALL 42 STATUS FINISHED"});
  EXPECT_EQ(callCommandsOf([&] {
              manager->onUp();
              manager->onDown();
              manager->onSkype();
            }),
            Texts{});
  EXPECT_EQ(manager->screenStack().back(), ringing);  // the keys never change the stack

  manager->clearRelatedCallScreen("42");
  show<CallRingingScreen>(makeCall({.type = kOutgoingPSTN}));
  EXPECT_EQ(callCommandsOf([&] {
              manager->onYes();
              manager->onLeftMenu();
            }),
            Texts{});

  // Answering is for the call itself; ending is for all of its conference, in list order.
  manager->clearRelatedCallScreen("42");
  show<CallRingingScreen>(conferenceOfThree(kIncomingP2P));
  EXPECT_EQ(callCommandsOf([&] { manager->onYes(); }), Texts{"SET CALL 10 STATUS INPROGRESS"});
  const Texts endAll{"SET CALL 10 STATUS FINISHED", "SET CALL 11 STATUS FINISHED", "SET CALL 12 STATUS FINISHED"};
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }), endAll);
  EXPECT_EQ(callCommandsOf([&] { manager->onRightMenu(); }), endAll);

  // A conference list that has emptied still lets the call itself be ended.
  SkypeController* skype = SkypeController::getInstance();
  const auto first = manager->screenStack().back()->callInfo();
  for (const char* id : {"10", "11", "12"}) skype->removeFromConfCalls(*makeCall({.id = id, .confID = "10"}));
  ASSERT_TRUE(skype->relatedConfCalls(*first));
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }), Texts{"SET CALL 10 STATUS FINISHED"});
}

TEST_F(CallScreensTest, RingingRecordKeyLaunchesTheRecorderForIncomingCallsOnly) {
  show<CallRingingScreen>(makeCall({.type = kIncomingP2P}));
  manager->onRecord();
  EXPECT_EQ(recorderCommands, Texts{"FOCUS"});
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));

  recorderSays("PING");
  recorderCommands.clear();
  manager->onRecord();  // a recorder runs: nothing
  manager->clearRelatedCallScreen("42");
  recorderSays("PING");
  show<CallRingingScreen>(makeCall({.type = kOutgoingP2P}));
  manager->onRecord();
  EXPECT_TRUE(recorderCommands.empty());
}

TEST_F(CallScreensTest, RoutingOnlyEnds) {
  show<CallRoutingScreen>(makeCall({.type = kOutgoingP2P}));
  EXPECT_EQ(callCommandsOf([&] {
              manager->onYes();
              manager->onLeftMenu();
              manager->onRecord();
            }),
            Texts{});
  EXPECT_TRUE(recorderCommands.empty());
  EXPECT_EQ(callCommandsOf([&] { manager->onRightMenu(); }), Texts{"SET CALL 42 STATUS FINISHED"});
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }), Texts{"SET CALL 42 STATUS FINISHED"});
  EXPECT_TRUE((stackIs<IdleScreen, CallRoutingScreen>(*manager)));
}

TEST_F(CallScreensTest, DigitOnACallBeforeAnswerOpensNumberEntry) {
  show<CallRingingScreen>(makeCall({.type = kIncomingP2P}));
  manager->onDigit("5");
  ASSERT_TRUE((stackIs<IdleScreen, CallRingingScreen, SkypeOutScreen>(*manager)));
  EXPECT_EQ(std::static_pointer_cast<SkypeOutScreen>(manager->screenStack().back())->number(), "5");
}

// ------------------------------------------------------------------------------ in progress and on hold keys

TEST_F(CallScreensTest, InProgressActsOnTheWholeConference) {
  show<CallInProgressScreen>(conferenceOfThree(kOutgoingP2P));
  EXPECT_EQ(callCommandsOf([&] { manager->onLeftMenu(); }),
            (Texts{"SET CALL 10 STATUS ONHOLD", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS ONHOLD"}));
  EXPECT_EQ(callCommandsOf([&] { manager->onSharp(); }),
            (Texts{"SET CALL 10 DTMF #", "SET CALL 11 DTMF #", "SET CALL 12 DTMF #"}));
  EXPECT_EQ(callCommandsOf([&] { manager->onRightMenu(); }),
            (Texts{"SET CALL 10 STATUS FINISHED", "SET CALL 11 STATUS FINISHED", "SET CALL 12 STATUS FINISHED"}));

  // A lone call; No ends it and stops the recorder even when nothing is recorded.
  manager->clearRelatedCallScreen("10");
  show<CallInProgressScreen>(makeCall({}));
  EXPECT_EQ(callCommandsOf([&] { manager->onDigit("5"); }), Texts{"SET CALL 42 DTMF 5"});
  EXPECT_EQ(callCommandsOf([&] { manager->onAsterisk(); }), Texts{"SET CALL 42 DTMF *"});
  EXPECT_EQ(callCommandsOf([&] { manager->onYes(); }), Texts{});
  recorderCommands.clear();
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }), Texts{"SET CALL 42 STATUS FINISHED"});
  EXPECT_EQ(recorderCommands, Texts{"SET STATUS STOP"});
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
}

TEST_F(CallScreensTest, SoftKeysDriveTheRecordingWhileOneRuns) {
  recorderSays("PING");
  recorderSays("STATUS RECORDING");
  struct Case {
    std::function<std::shared_ptr<Screenable>()> make;
    const char* name;
  };
  const Case screens[] = {{[&] { return show<CallInProgressScreen>(makeCall({})); }, "in progress"},
                          {[&] { return show<CallOnHoldScreen>(makeCall({})); }, "on hold"}};
  for (const Case& c : screens) {
    auto screen = c.make();
    recorderCommands.clear();
    EXPECT_EQ(callCommandsOf([&] {
                manager->onLeftMenu();
                manager->onRightMenu();
              }),
              Texts{})
        << c.name;
    screen->setRecorderStatus(true, RecorderController::kPaused);
    manager->onLeftMenu();
    screen->setRecorderStatus(true, 5);  // unknown: the soft keys do nothing
    manager->onLeftMenu();
    manager->onRightMenu();
    EXPECT_EQ(recorderCommands, (Texts{"SET STATUS PAUSE", "SET STATUS STOP", "SET STATUS RESUME"})) << c.name;
    manager->clearRelatedCallScreen("42");
  }
}

TEST_F(CallScreensTest, RecordKeyFollowsTheRecordersPresentState) {
  auto screen = show<CallInProgressScreen>(makeCall({}));
  struct Step {
    const char* recorderSays;  // null: no recorder
    Texts sent;
  };
  const Step steps[] = {{nullptr, {"FOCUS"}},
                        {"STATUS IDLE", {"FOCUS", "SET STATUS RECORD"}},
                        {"STATUS RECORDING", {"SET STATUS PAUSE"}},
                        {"STATUS RECORDING_PAUSE", {"SET STATUS RESUME"}}};
  for (const Step& step : steps) {
    if (step.recorderSays) {
      recorderSays("PING");
      recorderSays(step.recorderSays);
    }
    screen->setRecorderStatus(false, RecorderController::kIdle);  // the stored state is not asked
    recorderCommands.clear();
    manager->onRecord();
    EXPECT_EQ(recorderCommands, step.sent) << (step.recorderSays ? step.recorderSays : "no recorder");
  }
}

TEST_F(CallScreensTest, OnHoldResumesEndsAndPassesOtherKeysOn) {
  show<CallOnHoldScreen>(conferenceOfThree(kOutgoingPSTN));
  EXPECT_EQ(callCommandsOf([&] { manager->onLeftMenu(); }),
            (Texts{"SET CALL 10 STATUS INPROGRESS", "SET CALL 11 STATUS INPROGRESS", "SET CALL 12 STATUS INPROGRESS"}));
  recorderCommands.clear();
  EXPECT_EQ(callCommandsOf([&] { manager->onNo(); }).size(), 3u);
  EXPECT_TRUE(recorderCommands.empty());  // ending a held call leaves the recorder alone

  // A digit: the held call's screen goes, the idle screen dials; the call stays on hold.
  EXPECT_EQ(callCommandsOf([&] { manager->onDigit("5"); }), Texts{});
  ASSERT_TRUE((stackIs<IdleScreen, SkypeOutScreen>(*manager)));
  EXPECT_EQ(std::static_pointer_cast<SkypeOutScreen>(manager->screenStack().back())->number(), "5");

  manager->clearStaticScreen();
  show<CallOnHoldScreen>(makeCall({}));
  manager->onSkype();  // the idle screen's Skype key
  EXPECT_EQ(skypeCommands, Texts{"FOCUS"});
  EXPECT_TRUE((stackIs<IdleScreen, PcModeScreen>(*manager)));
}

TEST_F(CallScreensTest, UpdatesTakeOnlyARecordOfTheSameCall) {
  const auto call = makeCall({.duration = 59});
  auto screen = show<CallInProgressScreen>(call);
  const size_t drawn = device->pictures.size();
  screen->onCallInfoUpdated(makeCall({.id = "43", .duration = 600}), *manager);
  EXPECT_EQ(screen->callInfo(), call);
  EXPECT_EQ(device->pictures.size(), drawn + 1);

  const auto newer = makeCall({.duration = 600});
  screen->onCallInfoUpdated(newer, *manager);
  EXPECT_EQ(screen->callInfo(), newer);
  call->setDuration(3601);  // the old record no longer counts
  EXPECT_TRUE(device->pictures.back().samePixels(CallInProgressScreen(newer, *manager).getComposedImage()));
}

// ------------------------------------------------------------------------------ end screens

TEST_F(CallScreensTest, FinishedNoticeGoesAfterOneSecondAndPassesKeysOn) {
  const size_t timers = loop.timerCount();
  show<CallFinishedScreen>(makeCall({.duration = 7325}));
  expectGolden(device->pictures.back(), "call_finished");
  runFor(0.9);
  EXPECT_TRUE((stackIs<IdleScreen, CallFinishedScreen>(*manager)));
  runFor(0.2);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  EXPECT_EQ(loop.timerCount(), timers);

  show<CallFinishedScreen>(makeCall({}));
  manager->onLeftMenu();  // the idle screen opens the menu
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen>(*manager)));
  manager->clearStaticScreen();
  show<CallFinishedScreen>(makeCall({}));
  manager->onRightMenu();  // only the notice goes
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  runFor(2);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

TEST_F(CallScreensTest, FailedNoticeClearsDownToTheCallsAndPassesKeysOn) {
  show<CallInProgressScreen>(makeCall({.id = "7"}));
  manager->pushScreen(std::make_shared<MenuScreen>());
  show<CallFailedScreen>(makeCall({}));
  EXPECT_EQ(callCommandsOf([&] { manager->onDigit("5"); }), Texts{"SET CALL 7 DTMF 5"});
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));

  show<CallFailedScreen>(makeCall({}));
  runFor(1.0);
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
}

TEST_F(CallScreensTest, MissedNoticeCountsUnseenCallsUntilAllAreSeen) {
  std::vector<std::shared_ptr<callInfo>> missed;
  for (const char* id : {"1", "2", "3"}) {
    auto call = makeCall({.id = id});
    call->setStatus(callInfo::statusFromString("MISSED"));
    SkypeController::getInstance()->classifyCall(call);
    missed.push_back(call);
  }
  auto notice = show<CallMissedScreen>(missed.back());
  EXPECT_EQ(notice->unseenMissedCallsCount(), 3);
  missed[0]->setSeen(true);
  notice->onCallInfoUpdated(missed[0], *manager);
  EXPECT_EQ(notice->unseenMissedCallsCount(), 2);
  EXPECT_TRUE((stackIs<IdleScreen, CallMissedScreen>(*manager)));
  expectGolden(device->pictures.back(), "call_missed_two");

  manager->onOut();
  manager->onDigit("5");
  manager->onList();
  EXPECT_TRUE((stackIs<IdleScreen, CallMissedScreen>(*manager)));
  manager->onYes();  // the missed-call log instead
  ASSERT_TRUE((stackIs<IdleScreen, CallListScreen>(*manager)));
  EXPECT_EQ(std::static_pointer_cast<CallListScreen>(manager->screenStack().back())->currentListType(), 1);

  manager->clearStaticScreen();
  notice = show<CallMissedScreen>(missed.back());
  manager->onRightMenu();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));

  notice = show<CallMissedScreen>(missed.back());
  for (const auto& call : missed) call->setSeen(true);
  notice->onCallInfoUpdated(nullptr, *manager);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}

// ------------------------------------------------------------------------------ through the data model

// An incoming call from ringing to the finished notice, driven by Skype's notifications.
TEST_F(CallScreensTest, IncomingCallFromRingToFinishedNotice) {
  const std::pair<const char*, const char*> properties[] = {
      {"TIMESTAMP", "1700000000"}, {"PARTNER_HANDLE", "alice"}, {"PARTNER_DISPNAME", "Alice"},
      {"STATUS", "RINGING"},       {"TYPE", "INCOMING_P2P"},    {"DURATION", "0"},
      {"SEEN", "FALSE"},           {"CONF_ID", "0"},            {"CONF_PARTICIPANTS_COUNT", "1"}};
  for (const auto& [property, value] : properties)
    skypeReplies[std::string("GET CALL 42 ") + property] = std::string("CALL 42 ") + property + " " + value;
  SkypeController* skype = SkypeController::getInstance();
  skype->setAttached(true);
  skype->setScreenManager(manager);
  device->calls.clear();

  skype->skypeNotificationReceived("CALL 42 STATUS RINGING");
  ASSERT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));
  EXPECT_EQ(device->count("ringon"), 1u);
  expectGolden(device->pictures.back(), "call_ringing_incoming_p2p");
  EXPECT_EQ(callCommandsOf([&] { manager->onYes(); }), Texts{"SET CALL 42 STATUS INPROGRESS"});

  skype->skypeNotificationReceived("CALL 42 STATUS INPROGRESS");
  ASSERT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
  EXPECT_EQ(device->count("ringoff"), 1u);
  skype->skypeNotificationReceived("CALL 42 DURATION 7325");
  expectGolden(device->pictures.back(), "call_in_progress_p2p");

  skype->skypeNotificationReceived("CALL 42 STATUS FINISHED");
  ASSERT_TRUE((stackIs<IdleScreen, CallFinishedScreen>(*manager)));
  expectGolden(device->pictures.back(), "call_finished");
  runFor(1.0);
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
}
