// The Skype data model's state and loading: the load after an attach with every query in its
// order, the reply rule, the requests, the filing of calls and contacts, the conference
// bookkeeping, detach and the current-user retry.
#include <algorithm>

#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/SkypeDisconnectedScreen.h"
#include "controlcenter/screens/resources.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/controlcenter/screens/ScreensFixture.h"
#include "tests/controlcenter/screens/skype_model_script.h"

using namespace screens;
using namespace screens::test;

namespace {

class SkypeModelLoadingTest : public ScreensTest {
 protected:
  SkypeController* model = SkypeController::getInstance();
  SkypeScript script{skypeReplies};

  static void append(Texts& to, const Texts& more) { to.insert(to.end(), more.begin(), more.end()); }

  // A request's record: the scripted Skype answers at once, so it is there when the request returns.
  template <class Record>
  static std::shared_ptr<Record> requested(void (*request)(const std::string&, SkypeController::RecordHandler<Record>),
                                           const std::string& id) {
    std::shared_ptr<Record> record;
    bool answered = false;
    request(id, [&](std::shared_ptr<Record> r) {
      record = std::move(r);
      answered = true;
    });
    EXPECT_TRUE(answered) << id;
    return record;
  }

  static std::shared_ptr<callInfo> call(const std::string& id, int32_t type, int32_t status, const std::string& conf = "0") {
    auto record = std::make_shared<callInfo>();
    record->setCallID(id);
    record->setType(type);
    record->setStatus(status);
    record->setConfID(conf);
    return record;
  }
  static std::shared_ptr<contactInfo> contact(const std::string& handle, int32_t status, int32_t buddy, bool forwarding = false) {
    auto record = std::make_shared<contactInfo>();
    record->setHandle(handle);
    record->setStatus(status);
    record->setBuddyStatus(buddy);
    record->setCallForwardable(forwarding);
    return record;
  }
  // Which derived groups hold the handle, by name.
  Texts groupsHolding(const std::string& handle) const {
    Texts out;
    const std::pair<const char*, std::shared_ptr<groupInfo>> groups[] = {
        {"offline", model->offlineGroup()},       {"online", model->onlineGroup()},
        {"skypeOut", model->skypeOutGroup()},     {"callForwardable", model->callForwardableGroup()},
        {"pending", model->pendingGroup()}};
    for (const auto& [name, group] : groups)
      if (group->contacts().contains(handle)) out.push_back(name);
    return out;
  }
};

TEST_F(SkypeModelLoadingTest, AttachLoadsEverythingInOrderAfterHalfASecond) {
  auto manager = makeManager();
  model->setScreenManager(manager);
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));

  skypeReplies["GET CURRENTUSERHANDLE"] = "CURRENTUSERHANDLE me";
  script.user("me", "Me", "ONLINE");
  skypeReplies["SEARCH GROUPS"] = "GROUPS 7, 8";
  script.group("7", "CUSTOM_GROUP", "TRUE", "Family", "alice, carol");
  script.group("8", "ALL_FRIENDS", "TRUE", "All", "alice");  // not a custom group: stops at its type
  skypeReplies["SEARCH FRIENDS"] = "USERS alice, bob, carol, dave";
  script.user("alice", "Alice", "ONLINE");
  script.user("bob", "Bob", "OFFLINE", 3, true);
  script.user("carol", "Carol", "ONLINE", 1);  // not a contact (yet)
  script.user("dave", "Dave", "INVISIBLE", 2);
  skypeReplies["SEARCH VOICEMAILS"] = "VOICEMAILS 3";
  script.voicemail("3", "UNPLAYED");
  skypeReplies["SEARCH CALLS"] = "CALLS 5, 12";
  script.call("5", "FINISHED", "OUTGOING_P2P", "0", "1700000100");
  script.call("12", "MISSED", "INCOMING_P2P", "0", "1700000200");
  std::vector<std::string> usersPosted;
  foundation::NotificationCenter::defaultCenter().addObserver(this, "SkypeCurrentUserUpdated", [&](const foundation::Notification& n) {
    usersPosted.push_back(*std::any_cast<std::shared_ptr<contactInfo>>(n.object)->handle());
  });

  model->skypeAttached();
  runFor(0.49);
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_FALSE(model->isSkypeAttached());
  runFor(0.01);
  foundation::NotificationCenter::defaultCenter().removeObserver(this);

  Texts expected = {"PROTOCOL 5", "GET CURRENTUSERHANDLE"};
  append(expected, SkypeScript::userQueries("me"));
  expected.push_back("SEARCH GROUPS");
  append(expected, SkypeScript::groupQueries("7"));
  expected.push_back("GET GROUP 8 TYPE");
  expected.push_back("SEARCH FRIENDS");
  for (const char* handle : {"alice", "bob", "carol", "dave"}) append(expected, SkypeScript::userQueries(handle));
  expected.push_back("SEARCH VOICEMAILS");
  append(expected, SkypeScript::voicemailQueries("3"));
  expected.push_back("SEARCH CALLS");
  append(expected, SkypeScript::callQueries("12"));  // greatest call ID first
  append(expected, SkypeScript::callQueries("5"));
  EXPECT_EQ(skypeCommands, expected);

  EXPECT_TRUE(model->isSkypeAttached());
  EXPECT_TRUE(stackIs<IdleScreen>(*manager));
  EXPECT_EQ(usersPosted, Texts{"me"});
  EXPECT_EQ(model->sortedContactHandles(), (Texts{"alice", "bob", "dave"}));
  EXPECT_EQ(groupsHolding("alice"), Texts{"online"});
  EXPECT_EQ(groupsHolding("bob"), Texts{"callForwardable"});
  EXPECT_EQ(groupsHolding("dave"), Texts{"pending"});
  ASSERT_EQ(model->customGroups().size(), 1u);
  EXPECT_EQ(model->customGroups().at("7")->sortedContactHandles(), Texts{"alice"});
  EXPECT_EQ(model->sortedVoicemailIDs(), Texts{"3"});
  EXPECT_EQ(model->sortedCallIDs(), (Texts{"12", "5"}));
  EXPECT_EQ(model->missedCalls().size(), 1u);
  EXPECT_EQ(model->dialedCalls().size(), 1u);
  EXPECT_TRUE(model->receivedCalls().empty());

  // Going away empties everything and shows the disconnected root.
  model->skypeDettached();
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  EXPECT_FALSE(model->isSkypeAttached());
  EXPECT_FALSE(model->currentUser());
  EXPECT_TRUE(model->contacts().empty());
  EXPECT_TRUE(model->customGroups().empty());
  EXPECT_TRUE(model->onlineGroup()->contacts().empty());
  EXPECT_TRUE(model->calls().empty());
  EXPECT_TRUE(model->missedCalls().empty());
  EXPECT_TRUE(model->voicemails().empty());
}

// Skype going away while the load waits for an answer: what comes afterwards files nothing, the
// load goes no further, and the model neither marks itself attached nor leaves the disconnected
// screen.
TEST_F(SkypeModelLoadingTest, ALoadThatSkypeLeftFilesNothing) {
  answerLater();
  auto manager = makeManager();
  model->setScreenManager(manager);
  skypeReplies["SEARCH FRIENDS"] = "USERS alice";
  script.user("alice", "Alice", "ONLINE");
  model->skypeAttached();
  runFor(0.5);
  skypeAnswers([](const std::string& command) { return command == "GET USER alice IS_CF_ACTIVE"; });
  ASSERT_FALSE(waitingCommands.empty());
  model->skypeDettached();
  skypeAnswers();
  runFor(2.0);
  EXPECT_FALSE(model->isSkypeAttached());
  EXPECT_TRUE(model->contacts().empty());
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
  EXPECT_EQ(std::count(skypeCommands.begin(), skypeCommands.end(), "SEARCH VOICEMAILS"), 0);
}

TEST_F(SkypeModelLoadingTest, ADetachCancelsThePendingLoad) {
  auto manager = makeManager();
  model->setScreenManager(manager);
  model->skypeAttached();
  runFor(0.3);
  model->skypeDettached();
  runFor(2.0);
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_FALSE(model->isSkypeAttached());
  EXPECT_TRUE(stackIs<SkypeDisconnectedScreen>(*manager));
}

TEST_F(SkypeModelLoadingTest, ReplyRuleAndLists) {
  struct Case {
    Text reply;
    Text value;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"ERROR 7 invalid", std::nullopt},
      {"CALL 5 STATUS INPROGRESS", "INPROGRESS"},
      {"xx CALL 5 STATUS a b", "a b"},  // the echo may stand anywhere
      {"CALL 5 STATUS ", ""},
      {"CALL 5 STATUS", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SkypeController::valueAfter(c.reply, "CALL 5 STATUS"), c.value) << c.reply.value_or("none");
  EXPECT_EQ(SkypeController::splitList("a, b,c, d"), (Texts{"a", "b,c", "d"}));
  EXPECT_EQ(SkypeController::splitList(""), Texts{""});
}

TEST_F(SkypeModelLoadingTest, RequestsFillRecordsAndStopAtTheFirstFailure) {
  script.call("9", "INPROGRESS", "INCOMING_PSTN", "77", "1700000000", 0);
  script.answer("CALL 9 PARTNER_DISPNAME", "");  // the handle stands in
  script.answer("CALL 9 DURATION", "99999999999999999999");
  const auto record = requested(&SkypeController::requestSingleCall, "9");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->partnerName(), "alice");
  EXPECT_EQ(record->status(), 5);
  EXPECT_EQ(record->type(), 0);
  EXPECT_EQ(record->duration(), INT32_MAX);
  EXPECT_EQ(record->confID(), "77");
  EXPECT_EQ(record->participantsCount(), 3);

  // An empty status fails the request; the later queries are not sent.
  script.answer("CALL 9 STATUS", "");
  skypeCommands.clear();
  EXPECT_FALSE(requested(&SkypeController::requestSingleCall, "9"));
  EXPECT_EQ(skypeCommands.back(), "GET CALL 9 STATUS");

  script.voicemail("4", "PLAYED");
  script.answer("VOICEMAIL 4 PARTNER_DISPNAME", "");
  const auto voicemail = requested(&SkypeController::requestSingleVoicemail, "4");
  ASSERT_TRUE(voicemail);
  EXPECT_EQ(voicemail->partnerName(), "bob");

  script.group("1", "CUSTOM_GROUP", "TRUE", "", "alice");
  const auto untitled = requested(&SkypeController::requestSingleGroup, "1");
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->name(), resources::localizedString("IDS_KITE2_UNTITLED"));
  EXPECT_TRUE(untitled->isContactBelongsTo("alice"));
  struct Refused {
    const char* type;
    const char* visible;
    const char* users;
  };
  for (const Refused& r : {Refused{"ONLINE_FRIENDS", "TRUE", "alice"}, Refused{"CUSTOM_GROUP", "FALSE", "alice"},
                           Refused{"CUSTOM_GROUP", "TRUE", ""}}) {
    script.group("2", r.type, r.visible, "G", r.users);
    EXPECT_FALSE(requested(&SkypeController::requestSingleGroup, "2")) << r.type << " " << r.visible << " " << r.users;
  }

  EXPECT_FALSE(requested(&SkypeController::requestSingleUser, "nobody"));  // no answer at all
}

TEST_F(SkypeModelLoadingTest, CallFilingByTypeAndStatus) {
  struct Case {
    int32_t type;
    int32_t status;
    bool missed, received, dialed;
  };
  const Case cases[] = {
      {2, 8, true, false, false},  {0, 7, false, true, false}, {2, 9, false, true, false},  {2, 11, false, true, false},
      {2, 13, false, true, false}, {2, 5, false, false, false}, {3, 8, false, false, true}, {1, 5, false, false, true},
  };
  for (const auto& c : cases) {
    model->classifyCall(call("1", c.type, c.status));
    EXPECT_EQ(model->calls().size(), 1u);
    EXPECT_EQ(model->missedCalls().contains("1"), c.missed) << c.type << "/" << c.status;
    EXPECT_EQ(model->receivedCalls().contains("1"), c.received) << c.type << "/" << c.status;
    EXPECT_EQ(model->dialedCalls().contains("1"), c.dialed) << c.type << "/" << c.status;
  }
}

TEST_F(SkypeModelLoadingTest, ContactFilingMovesBetweenGroups) {
  model->classifyContact(contact("alice", 4, 3, true));
  EXPECT_EQ(groupsHolding("alice"), Texts{"callForwardable"});
  model->classifyContact(contact("alice", 5, 3, true));
  EXPECT_EQ(groupsHolding("alice"), Texts{"online"});
  model->classifyContact(contact("alice", 2, 3));
  EXPECT_EQ(groupsHolding("alice"), Texts{"offline"});
  model->classifyContact(contact("alice", 7, 3));
  EXPECT_EQ(groupsHolding("alice"), Texts{"skypeOut"});
  model->classifyContact(contact("alice", 5, 0));  // no longer a contact
  EXPECT_TRUE(groupsHolding("alice").empty());
  EXPECT_TRUE(model->contacts().empty());
}

TEST_F(SkypeModelLoadingTest, ConferenceBookkeeping) {
  const auto lone = call("1", 2, 5, "0");
  model->classifyCall(lone);
  EXPECT_FALSE(model->relatedConfCalls(*lone));
  EXPECT_TRUE(model->isBehalfCallInConf(*lone));
  EXPECT_EQ(model->confCallsOrSelf(*lone), Texts{"1"});

  const auto first = call("10", 3, 5, "c");
  const auto second = call("11", 3, 5, "c");
  model->classifyCall(first);
  model->classifyCall(second);
  model->classifyCall(first);  // filed again: listed once
  EXPECT_EQ(model->relatedConfCalls(*first), (Texts{"10", "11"}));
  EXPECT_TRUE(model->isBehalfCallInConf(*first));
  EXPECT_FALSE(model->isBehalfCallInConf(*second));
  model->removeFromConfCalls(*first);
  EXPECT_TRUE(model->isBehalfCallInConf(*second));
  model->removeFromConfCalls(*second);
  EXPECT_FALSE(model->isBehalfCallInConf(*first));
  EXPECT_FALSE(model->isBehalfCallInConf(*second));
  // The emptied list stays, and counts as none for the actions: the call's own ID is used.
  EXPECT_EQ(model->relatedConfCalls(*second), Texts{});
  EXPECT_EQ(model->confCallsOrSelf(*second), Texts{"11"});
}

TEST_F(SkypeModelLoadingTest, HistoryReloadAsksOnlyForNewCallsAndAnEmptyListEmptiesTheMaps) {
  skypeReplies["SEARCH CALLS"] = "CALLS 5";
  script.call("5", "MISSED", "INCOMING_P2P");
  script.call("6", "FINISHED", "INCOMING_P2P");
  model->updateCalls();
  skypeReplies["SEARCH CALLS"] = "CALLS 6, 5";
  skypeCommands.clear();
  model->updateCalls();
  Texts expected = {"SEARCH CALLS"};
  append(expected, SkypeScript::callQueries("6"));
  EXPECT_EQ(skypeCommands, expected);
  EXPECT_EQ(model->sortedMissedCallIDs(), Texts{"5"});
  EXPECT_EQ(model->sortedReceivedCallIDs(), Texts{"6"});

  skypeReplies["SEARCH CALLS"] = "CALLS ";
  model->updateCalls();
  EXPECT_TRUE(model->calls().empty());
  EXPECT_TRUE(model->missedCalls().empty());
  EXPECT_TRUE(model->receivedCalls().empty());
}

// While the history reloads, the maps keep what they held, and a call's status text that comes
// in meanwhile (here: while the reload asks about a new call) survives the end of the reload.
TEST_F(SkypeModelLoadingTest, StatusTextsDuringAHistoryReloadAreKept) {
  skypeReplies["SEARCH CALLS"] = "CALLS 5, 4";
  script.call("5", "INPROGRESS", "INCOMING_P2P");
  script.call("4", "MISSED", "INCOMING_P2P");
  model->updateCalls();
  ASSERT_EQ(model->calls().at("5")->status(), 5);

  skypeReplies["SEARCH CALLS"] = "CALLS 7, 5, 4";
  script.call("7", "FINISHED", "OUTGOING_P2P");
  script.call("5", "FINISHED", "INCOMING_P2P");
  script.call("8", "RINGING", "INCOMING_P2P");
  size_t missedSeenMeanwhile = 99;
  bool interleaved = false;
  model->setCommandSender([&](const std::string& command) -> Text {
    if (command == "GET CALL 7 TIMESTAMP" && !interleaved) {
      interleaved = true;
      missedSeenMeanwhile = model->missedCalls().size();
      model->skypeNotificationReceived("CALL 5 STATUS FINISHED");
      model->skypeNotificationReceived("CALL 8 STATUS RINGING");  // a live call, not in the list
    }
    const auto reply = skypeReplies.find(command);
    return reply == skypeReplies.end() ? Text() : Text(reply->second);
  });
  model->updateCalls();

  ASSERT_TRUE(interleaved);
  EXPECT_EQ(missedSeenMeanwhile, 1u);
  EXPECT_EQ(model->calls().at("5")->status(), 7);
  EXPECT_EQ(model->sortedReceivedCallIDs(), Texts{"5"});
  EXPECT_EQ(model->sortedMissedCallIDs(), Texts{"4"});
  EXPECT_EQ(model->sortedDialedCallIDs(), Texts{"7"});
  EXPECT_TRUE(model->calls().contains("8"));
}

// The same with Skype answering later, as over the bus: the history loads after an attach, and a
// status text is applied while the load's question about that call is out.
TEST_F(SkypeModelLoadingTest, AStatusTextOutlivesTheHistoryLoadThatAsksAboutItsCall) {
  skypeReplies["SEARCH CALLS"] = "CALLS 7, 5, 4";
  script.call("7", "FINISHED", "OUTGOING_P2P");
  script.call("5", "INPROGRESS", "INCOMING_P2P");
  script.call("4", "MISSED", "INCOMING_P2P");
  model->setCommandSender([&](const std::string& command, const SkypeController::ReplyHandler& then) {
    const auto reply = skypeReplies.find(command);
    const Text answer = reply == skypeReplies.end() ? Text() : Text(reply->second);
    if (command == "GET CALL 5 CONF_PARTICIPANTS_COUNT") {
      script.call("5", "FINISHED", "INCOMING_P2P");
      model->skypeNotificationReceived("CALL 5 STATUS FINISHED");
    }
    loop.perform([then, answer] { then(answer); });
  });
  model->skypeAttached();
  runFor(1.0);
  ASSERT_TRUE(model->calls().contains("5"));
  EXPECT_EQ(model->calls().at("5")->status(), 7);
  EXPECT_EQ(model->sortedReceivedCallIDs(), Texts{"5"});
  EXPECT_EQ(model->sortedMissedCallIDs(), Texts{"4"});
}

// Skype going away in the middle of a reload: the reload files nothing, before or after.
TEST_F(SkypeModelLoadingTest, AReloadThatOutlivesADetachFilesNothing) {
  skypeReplies["SEARCH CALLS"] = "CALLS 5, 4";
  script.call("5", "FINISHED", "INCOMING_P2P");
  script.call("4", "MISSED", "INCOMING_P2P");
  model->setCommandSender([&](const std::string& command) -> Text {
    if (command == "GET CALL 4 TIMESTAMP") model->skypeDettached();
    const auto reply = skypeReplies.find(command);
    return reply == skypeReplies.end() ? Text() : Text(reply->second);
  });
  model->updateCalls();
  EXPECT_TRUE(model->calls().empty());
  EXPECT_TRUE(model->receivedCalls().empty());
  EXPECT_TRUE(model->missedCalls().empty());
}

TEST_F(SkypeModelLoadingTest, CurrentUserIsAskedForEverySecondByOneTimer) {
  model->updateCurrentUser();
  model->updateCurrentUser();  // a second failure adds no second timer
  EXPECT_EQ(loop.timerCount(), 1u);
  skypeCommands.clear();
  runFor(3.0);
  EXPECT_EQ(std::count(skypeCommands.begin(), skypeCommands.end(), "GET CURRENTUSERHANDLE"), 3);

  skypeReplies["GET CURRENTUSERHANDLE"] = "CURRENTUSERHANDLE me";
  script.user("me", "Me", "ONLINE");
  runFor(1.0);
  ASSERT_TRUE(model->currentUser());
  EXPECT_EQ(model->currentUser()->canocalName(), "Me");
  skypeCommands.clear();
  runFor(5.0);
  EXPECT_TRUE(skypeCommands.empty());
}

}  // namespace
