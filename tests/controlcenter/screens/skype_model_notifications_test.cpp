// The Skype data model's handling of Skype's texts: the dispatch rules, the call screens pushed
// and cleared as calls go through their states, ring and backlight, conferences, voicemails and
// contacts kept current.
#include "controlcenter/screens/CallFailedScreen.h"
#include "controlcenter/screens/CallFinishedScreen.h"
#include "controlcenter/screens/CallInProgressScreen.h"
#include "controlcenter/screens/CallMissedScreen.h"
#include "controlcenter/screens/CallOnHoldScreen.h"
#include "controlcenter/screens/CallRingingScreen.h"
#include "controlcenter/screens/CallRoutingScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/RecordingScreen.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/VoicemailPlayingScreen.h"
#include "platform/foundation/Thread.h"
#include "tests/controlcenter/screens/ScreensFixture.h"
#include "tests/controlcenter/screens/skype_model_script.h"

using namespace screens;
using namespace screens::test;

namespace {

class SkypeModelNotificationsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    model->setAttached(true);
    model->setScreenManager(manager);
    device->calls.clear();
  }
  void notify(const std::string& text) { model->skypeNotificationReceived(text); }

  SkypeController* model = SkypeController::getInstance();
  SkypeScript script{skypeReplies};
  std::shared_ptr<ScreenManager> manager = makeManager();
};

TEST_F(SkypeModelNotificationsTest, AnIncomingCallRingsAndLightsThenGoesInProgress) {
  script.call("42", "RINGING", "INCOMING_P2P");
  notify("CALL 42 STATUS RINGING");
  EXPECT_EQ(device->count("ringon"), 1u);
  EXPECT_TRUE(device->lit);
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));
  EXPECT_EQ(model->calls().at("42")->status(), 4);

  device->calls.clear();
  notify("CALL 42 STATUS INPROGRESS");
  EXPECT_EQ(device->count("ringoff"), 1u);
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
  EXPECT_EQ(manager->screenStack().back()->callInfo()->callID(), "42");
}

TEST_F(SkypeModelNotificationsTest, AnOutgoingCallNeitherRingsNorLights) {
  script.call("43", "ROUTING", "OUTGOING_P2P");
  notify("CALL 43 STATUS ROUTING");
  EXPECT_TRUE((stackIs<IdleScreen, CallRoutingScreen>(*manager)));
  notify("CALL 43 STATUS RINGING");
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));
  notify("CALL 43 STATUS INPROGRESS");
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
  EXPECT_EQ(device->count("ringon"), 0u);
  EXPECT_EQ(device->count("ringoff"), 0u);
  EXPECT_EQ(device->count("lighton"), 0u);
}

TEST_F(SkypeModelNotificationsTest, EndingStatusesShowTheirScreen) {
  using Check = bool (*)(const ScreenManager&);
  struct Case {
    const char* type;
    const char* status;
    Check shows;
  };
  const Case cases[] = {
      {"INCOMING_P2P", "FINISHED", &stackIs<IdleScreen, CallFinishedScreen>},
      {"OUTGOING_P2P", "FAILED", &stackIs<IdleScreen, CallFailedScreen>},
      {"OUTGOING_P2P", "BUSY", &stackIs<IdleScreen, CallFailedScreen>},
      {"OUTGOING_PSTN", "BUSY", &stackIs<IdleScreen, CallFailedScreen>},
      {"INCOMING_PSTN", "MISSED", &stackIs<IdleScreen, CallMissedScreen>},
      {"OUTGOING_P2P", "MISSED", &stackIs<IdleScreen>},
      {"INCOMING_P2P", "REFUSED", &stackIs<IdleScreen>},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = std::to_string(50 + n++);
    script.call(id, "INPROGRESS", c.type);
    notify("CALL " + id + " STATUS INPROGRESS");
    notify("CALL " + id + " STATUS " + c.status);
    EXPECT_TRUE(c.shows(*manager)) << c.type << " " << c.status;
    manager->clearRelatedCallScreen(id);
  }
}

TEST_F(SkypeModelNotificationsTest, WithoutManagersTheCallIsStillFiled) {
  model->removeScreenManager(manager.get());
  script.call("42", "RINGING", "INCOMING_P2P");
  notify("CALL 42 STATUS MISSED");
  EXPECT_EQ(model->sortedMissedCallIDs(), Texts{"42"});
  EXPECT_TRUE(device->calls.empty());
}

TEST_F(SkypeModelNotificationsTest, RulesAreTriedInOrder) {
  script.call("42", "INPROGRESS", "INCOMING_P2P");
  manager->pushScreen(std::make_shared<MenuScreen>());
  notify("CALL 42 SEEN TRUE STATUS INPROGRESS");  // the seen rule only
  EXPECT_TRUE(model->calls().at("42")->seen());
  notify("CALL 42 STATUS TRANSFERRING");  // filed, no screen touched
  EXPECT_EQ(model->calls().at("42")->status(), 12);
  notify("USER bob");                 // no property word: matches nothing
  notify("CALL 42");                  // too few words
  notify("CALL 42 STATUS");           // too few words
  notify("VOICEMAIL 1 STATUS");       // too few words
  EXPECT_TRUE((stackIs<IdleScreen, MenuScreen>(*manager)));

  // "Conference" asks for the call anew even though it is known.
  skypeCommands.clear();
  notify("CALL 42 Conference");
  EXPECT_EQ(skypeCommands, SkypeScript::callQueries("42"));
}

TEST_F(SkypeModelNotificationsTest, DurationKeepsTheCallScreenCurrent) {
  script.call("42", "RINGING", "INCOMING_P2P");
  notify("CALL 42 STATUS RINGING");
  manager->pushScreen(std::make_shared<MenuScreen>());
  model->calls().at("42")->setStatus(5);  // as if the status text went astray
  device->calls.clear();
  notify("CALL 42 DURATION 7");
  // The menu and the ringing screen go, the in-progress screen comes.
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
  EXPECT_EQ(device->count("ringoff"), 1u);
  EXPECT_EQ(model->calls().at("42")->duration(), 7);

  notify("CALL 42 DURATION 8");  // updates the screen there, pushes no second one
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
}

TEST_F(SkypeModelNotificationsTest, OnlyTheActingCallOfAConferenceShowsAndEveryHandsetAgrees) {
  auto device2 = std::make_shared<FakeScreenDevice>();
  auto second = ScreenManager::initWithDefaults();
  second->setDevice(device2);
  model->setScreenManager(second);
  for (const char* id : {"10", "11", "12"}) {
    script.call(id, "INPROGRESS", "INCOMING_P2P", "c");
    notify(std::string("CALL ") + id + " Conference");
  }
  notify("CALL 11 STATUS INPROGRESS");
  notify("CALL 11 DURATION 3");
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  EXPECT_TRUE(stackIs<IdleScreen>(*second));

  device->calls.clear();
  device2->calls.clear();
  notify("CALL 10 STATUS FINISHED");  // the acting call leaves; both handsets treat it alike
  EXPECT_EQ(device->count("ringoff"), 1u);
  EXPECT_EQ(device2->count("ringoff"), 1u);
  EXPECT_EQ(model->relatedConfCalls(*model->calls().at("11")), (Texts{"11", "12"}));

  notify("CALL 11 STATUS ONHOLD");  // the next call acts now
  EXPECT_TRUE((stackIs<IdleScreen, CallOnHoldScreen>(*manager)));
  EXPECT_TRUE((stackIs<IdleScreen, CallOnHoldScreen>(*second)));
}

TEST_F(SkypeModelNotificationsTest, EndingStatusesTakeTheCallOutOfItsConference) {
  struct Case {
    const char* status;
    bool leaves;
  };
  const Case cases[] = {{"FAILED", true},     {"FINISHED", true},    {"MISSED", true},      {"REFUSED", true},
                        {"CANCELLED", true},  {"TRANSFERRED", true}, {"VM_SENT", true},     {"INPROGRESS", false},
                        {"ONHOLD", false},    {"ROUTING", false},    {"EARLYMEDIA", false}, {"BUSY", true}};
  int n = 0;
  for (const Case& c : cases) {
    // A conference of its own per case: an outgoing acting call and one other.
    const std::string conf = "conf" + std::to_string(n), first = std::to_string(100 + 2 * n), other = std::to_string(101 + 2 * n);
    ++n;
    script.call(first, "INPROGRESS", "OUTGOING_P2P", conf);
    script.call(other, "INPROGRESS", "OUTGOING_P2P", conf);
    notify("CALL " + first + " Conference");
    notify("CALL " + other + " Conference");
    notify("CALL " + first + " STATUS " + c.status);
    const auto list = model->relatedConfCalls(*model->calls().at(other));
    EXPECT_EQ(list, c.leaves ? Texts{other} : (Texts{first, other})) << c.status;
  }
  EXPECT_EQ(device->count("ringoff"), 0u);  // outgoing calls never stop the ring
}

TEST_F(SkypeModelNotificationsTest, AVoicemailPlaysOnOneScreenUntilPlayed) {
  script.voicemail("5", "DOWNLOADING");
  for (const char* status : {"DOWNLOADING", "BUFFERING", "PLAYING"}) notify(std::string("VOICEMAIL 5 STATUS ") + status);
  EXPECT_TRUE((stackIs<IdleScreen, VoicemailPlayingScreen>(*manager)));
  EXPECT_EQ(model->voicemails().at("5")->status(), 4);
  notify("VOICEMAIL 5 STATUS PLAYED");
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  EXPECT_TRUE(model->voicemails().empty());
}

TEST_F(SkypeModelNotificationsTest, VoicemailListIsRebuiltAndRedrawn) {
  script.voicemail("1", "UNPLAYED");
  script.voicemail("2", "PLAYED");
  notify("VOICEMAILS 1, 2, 9");  // 9 is not known to Skype: skipped
  EXPECT_EQ(model->sortedVoicemailIDs().size(), 2u);
  const size_t pictures = device->pictures.size();
  notify("VOICEMAILS ");
  EXPECT_TRUE(model->voicemails().empty());
  EXPECT_EQ(device->pictures.size(), pictures + 1);
}

TEST_F(SkypeModelNotificationsTest, ContactsAndTheUserStayCurrent) {
  skypeReplies["GET CURRENTUSERHANDLE"] = "CURRENTUSERHANDLE me";
  script.user("me", "Me", "ONLINE");
  model->updateCurrentUser();
  script.user("bob", "Bob", "OFFLINE");

  notify("USER bob ONLINESTATUS ONLINE");  // not known yet: asked for, then changed
  ASSERT_TRUE(model->contacts().contains("bob"));
  EXPECT_TRUE(model->onlineGroup()->contacts().contains("bob"));
  notify("USER bob ONLINESTATUS OFFLINE");
  EXPECT_TRUE(model->offlineGroup()->contacts().contains("bob"));
  EXPECT_FALSE(model->onlineGroup()->contacts().contains("bob"));
  notify("USER bob DISPLAYNAME Bobby B");
  EXPECT_EQ(model->contacts().at("bob")->canocalName(), "Bobby B");

  notify("USER me ONLINESTATUS AWAY");  // about the user: ignored
  EXPECT_FALSE(model->contacts().contains("me"));
  notify("USERSTATUS DND");
  EXPECT_EQ(model->currentUser()->status(), 1);
  notify("USERSTATUS ");
  EXPECT_EQ(model->currentUser()->status(), 1);
  notify("PROFILE FULLNAME Me Myself");
  EXPECT_EQ(model->currentUser()->fullName(), "Me Myself");
}

TEST_F(SkypeModelNotificationsTest, SkypeGoingAwayLeavesOnlyTheDisconnectedScreen) {
  script.call("42", "INPROGRESS", "INCOMING_P2P");
  notify("CALL 42 STATUS INPROGRESS");
  manager->pushScreen(std::make_shared<RecordingScreen>());
  model->skypeDettached();
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
}

// Skype answering later: a text whose call must first be asked about holds the texts after it
// back, so that they take effect in the order Skype sent them, once the answers are in.
TEST_F(SkypeModelNotificationsTest, TextsWaitBehindOneWhoseCallIsAskedAbout) {
  answerLater();
  script.call("42", "RINGING", "INCOMING_P2P");
  notify("CALL 42 STATUS RINGING");
  notify("CALL 42 STATUS INPROGRESS");
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  EXPECT_EQ(device->count("ringon"), 0u);
  EXPECT_EQ(skypeCommands, Texts{"GET CALL 42 TIMESTAMP"});
  skypeAnswers();
  EXPECT_EQ(skypeCommands, SkypeScript::callQueries("42"));  // the second text found the call filed
  Texts ring;
  for (const auto& call : device->calls)
    if (call.starts_with("ring")) ring.push_back(call);
  EXPECT_EQ(ring, (Texts{"ringon", "ringoff"}));
  EXPECT_TRUE((stackIs<IdleScreen, CallInProgressScreen>(*manager)));
  EXPECT_EQ(model->calls().at("42")->status(), 5);
}

// Skype going away while a text's call is asked about: the late answers file nothing, and the
// texts that waited behind it are dropped with that attach.
TEST_F(SkypeModelNotificationsTest, AnswersThatComeAfterSkypeWentAwayFileNothing) {
  answerLater();
  script.call("42", "RINGING", "INCOMING_P2P");
  notify("CALL 42 STATUS RINGING");
  notify("USERSTATUS AWAY");
  model->skypeDettached();
  skypeAnswers();
  EXPECT_TRUE(model->calls().empty());
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  EXPECT_EQ(device->count("ringon"), 0u);
}

TEST_F(SkypeModelNotificationsTest, TextsFromAnotherThreadAreAppliedOnTheMainThread) {
  script.call("42", "RINGING", "INCOMING_P2P");
  foundation::Thread sender([&] { model->skypeNotificationReceived("CALL 42 STATUS RINGING"); });
  sender.join();
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  loop.runUntilIdle();
  EXPECT_TRUE((stackIs<IdleScreen, CallRingingScreen>(*manager)));
}

}  // namespace
