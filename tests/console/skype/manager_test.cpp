// The Skype manager against the Skype client simulator: the attach and the first loading, what
// each notification is reported as and what it asks for next, every command's text, the list
// workers, and malformed texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "platform/foundation/Thread.h"
#include "tests/console/skype/SkypeLayerFixture.h"

using foundation::Clock;
using kavro::test::RecordingController;
using kite2::SkypeManager;

namespace {

size_t threadsOfThisProcess() {
  const std::filesystem::path tasks("/proc/self/task");
  return size_t(std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator()));
}

class SkypeManagerTest : public kavro::test::SkypeLayerTest {
 protected:
  void SetUp() override {
    SkypeLayerTest::SetUp();
    sim = std::make_unique<skypesim::SkypeSimulator>();
    useTransport(std::make_shared<skypesim::InProcessTransport>(*sim));
  }
  void TearDown() override {
    SkypeLayerTest::TearDown();
    sim.reset();
  }

  // Contacts alice and bob and a SkypeOut number, two calls in the history, one custom group and
  // one voicemail.
  void makeWorld() {
    sim->setCurrentUserHandle("kavrotest");
    sim->addUser({"alice", "Alice Smith", "Ally", "ONLINE", 3});
    sim->addUser({"bob", "Bob Jones", "", "AWAY", 3});
    sim->addUser({"+15550100", "", "", "SKYPEOUT", 3});
    for (const char* line : {"CALL 5 TYPE OUTGOING_P2P", "CALL 5 PARTNER_HANDLE bob", "CALL 5 STATUS FINISHED",
                             "CALL 7 TYPE INCOMING_P2P", "CALL 7 PARTNER_HANDLE alice", "CALL 7 STATUS MISSED",
                             "GROUP 3 DISPLAYNAME Family", "GROUP 3 USERS alice", "VOICEMAIL 2 PARTNER_HANDLE alice",
                             "PROFILE FULLNAME Kavro Tester", "PROFILE PSTN_BALANCE 1250"})
      ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  }
  // A manager attached as the controller attaches it, with its first loading done.
  std::shared_ptr<SkypeManager> loadedManager() {
    auto manager = makeManager();
    controller.attachTo(manager, true);
    attach(manager);
    EXPECT_TRUE(runUntil([&] { return controller.has("12 0 -") && controller.has("18 1 -"); }));
    runFor(5);  // the remaining answers
    return manager;
  }
  // The commands received since the given count.
  std::vector<std::string> commandsSince(size_t count) const {
    auto all = sim->commands();
    return std::vector<std::string>(all.begin() + std::min(count, all.size()), all.end());
  }
  // Everything the models hold, as text.
  static std::string snapshot(SkypeManager& m) {
    std::ostringstream out;
    if (auto contacts = m.getContactList()) {
      for (const auto& list : {contacts->getSkypeUserList(), contacts->getSkypeOutUserList()})
        for (const auto& c : list)
          out << "contact " << c->getHandle().value_or("-") << "|" << c->getDispName().value_or("-") << "|"
              << c->getFullName().value_or("-") << "|" << c->getOnlineStatus() << "\n";
    }
    if (auto history = m.getSkypeCallList()) {
      for (const auto& c : history->getAllCallArray())
        out << "call " << c->getCallID() << "|" << c->getType() << "|" << c->getStatus() << "|"
            << c->getHandle().value_or("-") << "|" << c->getConfID() << "|" << c->getConfParticipantsCount() << "\n";
    }
    if (auto groups = m.getContactGroupList()) {
      for (size_t i = 0; i < groups->getGroupListCount(); ++i) {
        auto g = groups->GetGroupbyIdx(i);
        out << "group " << g->getGroupID() << "|" << g->getGroupDisplayName().value_or("-") << "|";
        for (const auto& u : g->getGroupList().value_or(std::vector<std::string>{"-"})) out << u << ",";
        out << "\n";
      }
    }
    if (auto voicemails = m.getSkypeVMList()) {
      for (const auto& vm : voicemails->getVMList())
        out << "vm " << vm->getVMID() << "|" << vm->getHandle().value_or("-") << "|" << vm->getStatus() << "\n";
    }
    return out.str();
  }

  std::unique_ptr<skypesim::SkypeSimulator> sim;
  RecordingController controller;
};

TEST_F(SkypeManagerTest, AttachSendsTheFirstCommandsThenTheSearchesAndLoadsTheLists) {
  makeWorld();
  auto manager = makeManager();
  controller.attachTo(manager, true);
  manager->sendAsyncCommand("GET MUTE");  // before the attach: never sent
  attach(manager);
  ASSERT_TRUE(runUntil([&] { return controller.has("12 0 -") && controller.has("18 1 -"); }));
  runFor(5);

  // In order, one pump step apart, from the first step after the attach.
  const std::vector<std::string> first{"NAME console_skype_tests",   "PROTOCOL 2",
                                       "SET AUDIO_IN KAVRO Microphone with tovaCAP",
                                       "SET AUDIO_OUT KAVRO Speaker with tovaCAP", "GET PROFILE FULLNAME",
                                       "GET CURRENTUSERHANDLE"};
  std::vector<skypesim::SkypeTraffic> commands;
  for (const auto& t : sim->traffic()) {
    if (t.direction == skypesim::SkypeTraffic::Direction::Command) commands.push_back(t);
  }
  ASSERT_GE(commands.size(), first.size() + 5);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(commands[i].text, first[i]);
    if (i > 0) {
      EXPECT_EQ(commands[i].at - commands[0].at, std::chrono::milliseconds(10 * i)) << first[i];
    }
  }
  // Then the five searches, one blocking request at a time, whichever worker takes its turn first.
  std::multiset<std::string> searches;
  for (const auto& c : sim->commands()) {
    if (c.starts_with("SEARCH ")) searches.insert(c);
  }
  EXPECT_EQ(searches, (std::multiset<std::string>{"SEARCH CALLS", "SEARCH FRIENDS", "SEARCH GROUPS CUSTOM",
                                                  "SEARCH MISSEDCALLS", "SEARCH VOICEMAILS"}));
  EXPECT_EQ(commands[first.size()].text.rfind("SEARCH ", 0), 0u);
  const auto all = sim->commands();
  EXPECT_EQ(std::count(all.begin(), all.end(), "GET MUTE"), 0);

  // What the controller heard, and the lists as they stand.
  for (const char* result : {"9 0 \"KAVRO Microphone with tovaCAP\"", "9 1 \"KAVRO Speaker with tovaCAP\"",
                             "10 1 \"Kavro Tester\"", "11 1 \"kavrotest\"", "3 1 -", "13 1 -", "12 0 -", "18 1 -"})
    EXPECT_TRUE(controller.has(result)) << result;
  EXPECT_EQ(snapshot(*manager),
            "contact alice|Ally|-|1\n"
            "contact bob|-|Bob Jones|3\n"
            "contact +15550100|-|-|-1\n"
            "call 7|2|10|alice|0|0\n"
            "call 5|3|9|bob|0|0\n"
            "group 3|Family|alice,\n"
            "vm 2|alice|2\n");
  EXPECT_EQ(manager->getOnScreenName("bob"), "Bob Jones");
  EXPECT_EQ(manager->isUpdateCallsList(), SkypeManager::kComplete);
  EXPECT_EQ(manager->isUpdateContactsList(), SkypeManager::kComplete);
  EXPECT_EQ(controller.refconSeen, 7);

  // Skype quits and comes back: the manager attaches again and the controller starts over.
  const size_t before = sim->commands().size();
  sim->goAway();
  runFor(3);
  EXPECT_FALSE(manager->getSkypeMessageQueue()->getSkypeCommand()->skypeAvailable());
  sim->comeBack();
  ASSERT_TRUE(runUntil([&] { return controller.attaches == 2; }));
  runFor(1);
  const auto again = commandsSince(before);
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[0], "NAME console_skype_tests");
  EXPECT_EQ(again[1], "PROTOCOL 2");
}

// Each text in turn, on the loaded lists: the results reported, and what the manager asks next.
TEST_F(SkypeManagerTest, TextsBecomeResultsAndFollowUpQueries) {
  makeWorld();
  auto manager = loadedManager();
  controller.take();
  using Texts = std::vector<std::string>;
  struct Row {
    std::string text;
    Texts results;
    Texts asked;
  } rows[] = {
      {"AUDIO_IN USB Headset Microphone", {"9 0 \"USB Headset Microphone\""}, {}},
      {"AUDIO_OUT Built-in Output", {"9 1 \"Built-in Output\""}, {}},
      {"MUTE ON", {"8 1 -"}, {}},
      {"MUTE OFF", {"8 0 -"}, {}},
      {"PROFILE PSTN_BALANCE 1250", {"16 0 \"1250\""}, {}},
      {"PROFILE PSTN_BALANCE_CURRENCY EUR", {"17 0 \"EUR\""}, {}},
      {"USERSTATUS DND", {"3 5 -"}, {}},
      {"CURRENTUSERHANDLE kavrotest", {"11 1 \"kavrotest\""}, {}},
      {"PROFILE FULLNAME Kavro  Q Tester", {"10 1 \"Kavro  Q Tester\""}, {}},
      {"CALL 7 STATUS RINGING", {"0 4 7"}, {}},
      {"CALL 7 STATUS INPROGRESS", {"0 5 7"}, {}},
      {"CALL 7 DURATION 65", {"20 65 -"}, {}},
      {"CALL 5 DURATION 3", {}, {}},  // not in progress
      {"CALL 7 CONF_ID 12", {}, {}},
      {"CALL 7 PARTNER_DISPNAME Ally STATUS FINISHED", {}, {}},  // a name, not a status
      {"CALL 9 STATUS RINGING", {"0 4 9", "12 0 -"}, {"SEARCH CALLS"}},  // a call the history lacks
      {"CALLHISTORYCHANGED", {"12 0 -"}, {"SEARCH CALLS"}},
      {"USER alice ONLINESTATUS AWAY", {}, {}},
      {"USER alice DISPLAYNAME ", {}, {"GET USER alice FULLNAME"}},
      {"USER bob FULLNAME Robert  de Vries", {}, {}},
      {"USER bob BUDDYSTATUS 1", {"19 0 -"}, {}},
      {"USER dave BUDDYSTATUS 3", {"19 0 -"}, {"GET USER dave DISPLAYNAME", "GET USER dave ONLINESTATUS"}},
      {"USER erin BUDDYSTATUS 2", {}, {}},
      {"VOICEMAIL 4 TYPE INCOMING", {}, {"SEARCH VOICEMAILS"}},
      {"VOICEMAIL 2 STATUS PLAYED", {"18 1 -"}, {}},
      {"VOICEMAIL 2 STATUS DELETING", {"18 1 -"}, {}},
      {"GROUP 8 DISPLAYNAME Work mates", {}, {"GET GROUP 8 USERS"}},
      {"GROUP 8 USERS alice, dave", {}, {}},
      {"DELETED GROUP 3", {}, {}},
      {"ERROR 13 Unknown call", {}, {}},
      {"CONNSTATUS ONLINE", {}, {}},
      {"USER alice FULLNAME MUTE ON CALL 7 STATUS FINISHED", {}, {}},  // a name, not a mute or a call
  };
  for (const Row& row : rows) {
    const size_t before = sim->commands().size();
    sim->notify(row.text);
    runFor(1);
    EXPECT_EQ(controller.take(), row.results) << row.text;
    EXPECT_EQ(commandsSince(before), row.asked) << row.text;
  }
  EXPECT_EQ(snapshot(*manager),
            "contact alice|-|MUTE ON CALL 7 STATUS FINISHED|3\n"
            "contact dave|-|-|0\n"
            "contact +15550100|-|-|-1\n"
            "call 7|2|5|alice|12|0\n"
            "call 5|3|9|bob|0|0\n"
            "group 8|Work mates|alice,dave,\n");
}

// Cut-off, empty, huge and garbled texts report nothing, ask nothing and change nothing.
TEST_F(SkypeManagerTest, MalformedTextsChangeNothing) {
  makeWorld();
  auto manager = loadedManager();
  controller.take();
  const std::string lists = snapshot(*manager);
  const size_t before = sim->commands().size();
  const std::string texts[] = {"",
                               " ",
                               "AUDIO_IN",
                               "CURRENTUSERHANDLE",
                               "PROFILE FULLNAME",
                               "PROFILE PSTN_BALANCE",
                               "MUTE",
                               "USERSTATUS",
                               "CALL",
                               "CALL ",
                               "CALL 7",
                               "CALL 7 STATUS",
                               "CALL 7 STATUS ",
                               "CALL 7 TYPE ",
                               "CALL 7 PARTNER_HANDLE ",
                               "CALL 7 CONF_ID",
                               "CALL  7 STATUS RINGING",
                               "call 7 status ringing",
                               "USER",
                               "USER alice",
                               "USER alice DISPLAYNAME",
                               "USER  DISPLAYNAME Nobody",
                               "USER  BUDDYSTATUS 3",
                               "VOICEMAIL",
                               "VOICEMAIL 2 STATUS",
                               "GROUP",
                               "GROUP 3 USERS",
                               "DELETED GROUP",
                               "\x01\x02\x7f CALL 7 STATUS RINGING",
                               std::string(1 << 20, ' '),
                               std::string(1 << 20, 'A'),
                               "CALL " + std::string(100000, '9') + " TYPE"};
  for (const std::string& text : texts) manager->processResponse(text);
  runFor(1);
  EXPECT_EQ(controller.take(), std::vector<std::string>{});
  EXPECT_EQ(commandsSince(before), std::vector<std::string>{});
  EXPECT_EQ(snapshot(*manager), lists);
}

// Runs `work` on a worker thread (blocking requests must not run on the main thread) while the
// main loop pumps.
template <class Work>
void onWorker(Work work) {
  std::atomic<bool> done{false};
  foundation::Thread worker([&] {
    work();
    done = true;
  });
  ASSERT_TRUE(kavro::test::SkypeLayerTest::runUntilStatic([&] { return done.load(); }));
}

TEST_F(SkypeManagerTest, EveryCommandInItsOwnWords) {
  makeWorld();
  auto manager = makeManager();
  onWorker([&] { EXPECT_EQ(manager->skypeOutBalance(), "0"); });  // not attached: at once
  controller.attachTo(manager, true);
  attach(manager);
  ASSERT_TRUE(runUntil([&] { return controller.has("12 0 -"); }));
  runFor(5);

  // Blocking, from a worker thread.
  size_t before = sim->commands().size();
  onWorker([&] {
    EXPECT_EQ(manager->currentUserStatus(), 1);
    EXPECT_EQ(manager->connectionStatus(), 3);
    EXPECT_EQ(manager->currentUserHandle(), "kavrotest");
    EXPECT_EQ(manager->skypeOutBalance(), "1250");
    manager->joinCallToConference(7, 5);  // both ended: refused, and the wait ends on the error
    auto all = manager->getCallList();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->count(), 2u);
    EXPECT_EQ(all->callAtIndex(0)->callID(), 7u);
    EXPECT_EQ(manager->getMissedCallList()->count(), 1u);
    EXPECT_EQ(manager->getActivedCallList()->count(), 0u);
    EXPECT_TRUE(manager->initSkypeContacts());
  });
  EXPECT_EQ(commandsSince(before),
            (std::vector<std::string>{"GET USERSTATUS", "GET CONNSTATUS", "GET CURRENTUSERHANDLE",
                                      "GET PROFILE PSTN_BALANCE", "SET CALL 7 JOIN_CONFERENCE 5", "SEARCH CALLS",
                                      "SEARCH MISSEDCALLS", "SEARCH ACTIVECALLS", "SEARCH FRIENDS"}));
  EXPECT_EQ(manager->getContactList()->getSkypeUserList().size(), 2u);

  // Queued, in the order queued; the call last, since it starts traffic of its own.
  before = sim->commands().size();
  const struct {
    std::function<void()> send;
    std::vector<std::string> texts;
  } wrappers[] = {
      {[&] { manager->setMute(true); }, {"MUTE ON"}},
      {[&] { manager->setMute(false); }, {"MUTE OFF"}},
      {[&] { manager->muteStatus(); }, {"GET MUTE"}},
      {[&] { manager->startChat("alice"); }, {"OPEN IM alice"}},
      {[&] { manager->startChat(std::nullopt); }, {}},
      {[&] { manager->charKeyDown('5'); }, {"BTN_RELEASED 5"}},
      {[&] { manager->nextTab(); }, {"BTN_RELEASED SKYPE"}},
      {[&] { manager->keyUp(); }, {"BTN_RELEASED UP"}},
      {[&] { manager->keyDown(); }, {"BTN_RELEASED DOWN"}},
      {[&] { manager->pickUp(); }, {"BTN_RELEASED YES"}},
      {[&] { manager->btnReleasedNo(); }, {"BTN_RELEASED NO"}},
      {[&] { manager->hangUp(); }, {"HOOK ON"}},
      {[&] { manager->audioInDevice(); }, {"GET AUDIO_IN"}},
      {[&] { manager->audioOutDevice(); }, {"GET AUDIO_OUT"}},
      {[&] { manager->setAudioInDevice("USB Headset"); }, {"SET AUDIO_IN USB Headset"}},
      {[&] { manager->setAudioOutDevice("USB Headset"); }, {"SET AUDIO_OUT USB Headset"}},
      {[&] { EXPECT_EQ(manager->setCurrentUserStatus(7), -1); }, {}},
      {[&] { EXPECT_EQ(manager->setCurrentUserStatus(-1), -1); }, {}},
      {[&] {
         for (int32_t status = 0; status <= 6; ++status) EXPECT_EQ(manager->setCurrentUserStatus(status), status);
       },
       {"SET USERSTATUS OFFLINE", "SET USERSTATUS ONLINE", "SET USERSTATUS SKYPEME", "SET USERSTATUS AWAY",
        "SET USERSTATUS NA", "SET USERSTATUS DND", "SET USERSTATUS INVISIBLE"}},
      {[&] { manager->getCall(7)->keyTone('#'); }, {"SET CALL 7 DTMF #"}},
      {[&] { manager->placeCall("bob"); }, {"CALL bob"}},
  };
  std::vector<std::string> expected;
  for (const auto& w : wrappers) {
    w.send();
    expected.insert(expected.end(), w.texts.begin(), w.texts.end());
  }
  runFor(2);
  auto sent = commandsSince(before);
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + expected.size()), expected);
  EXPECT_EQ(sim->chats().messages().size(), 0u);
}

TEST_F(SkypeManagerTest, CallsAndUsersAskOnceForWhatTheyKeep) {
  makeWorld();
  auto manager = loadedManager();
  auto count = [&](const std::string& text) {
    const auto all = sim->commands();
    return std::count(all.begin(), all.end(), text);
  };
  onWorker([&] {
    auto call = manager->getCall(7);
    EXPECT_EQ(call->partnerHandle(), "alice");
    EXPECT_EQ(call->partnerHandle(), "alice");
    EXPECT_EQ(call->type(), 2);  // INCOMING_P2P
    EXPECT_EQ(call->status(), kite2::kCallMissed);
    EXPECT_EQ(call->conferenceID(), 0);
    EXPECT_EQ(call->duration(), 0);
    EXPECT_EQ(call->duration(), 0);
    EXPECT_EQ(call->timeStamp().seconds, sim->calls().call(7)->timestamp);
    call->setStatus(7);  // not one the call can be set to
    auto unknown = manager->getCall(999);
    EXPECT_EQ(unknown->status(), -1);
    EXPECT_EQ(unknown->partnerHandle(), std::nullopt);
    EXPECT_EQ(unknown->partnerHandle(), std::nullopt);

    auto alice = manager->getUser("alice");
    EXPECT_EQ(alice->fullName(), "Alice Smith");
    EXPECT_EQ(alice->fullName(), "Alice Smith");
    EXPECT_EQ(alice->handle(), "alice");
    EXPECT_EQ(alice->handle(), "alice");
    EXPECT_EQ(alice->onlineStatus(), 1);
    EXPECT_FALSE(alice->hasCallerEquipment());  // no answer but an error
    EXPECT_FALSE(alice->isSkypeOut());
    EXPECT_TRUE(manager->getUser("+15550100")->isSkypeOut());
  });
  EXPECT_EQ(count("GET CALL 7 PARTNER_HANDLE "), 1);
  EXPECT_EQ(count("GET CALL 7 DURATION "), 1);
  EXPECT_EQ(count("GET CALL 999 PARTNER_HANDLE "), 2);  // nothing to keep
  EXPECT_EQ(count("GET USER alice FULLNAME "), 1);
  EXPECT_EQ(count("GET USER alice HANDLE "), 2);
  for (const auto& c : sim->commands()) EXPECT_FALSE(c.starts_with("SET CALL 7 STATUS")) << c;

  kite2::CallCollection calls(manager->getSkypeMessageQueue());
  calls.setItemList("CALLS 12, 15, 20");
  ASSERT_EQ(calls.count(), 3u);
  EXPECT_EQ(calls.callAtIndex(1)->callID(), 15u);
  EXPECT_EQ(calls.callAtIndex(3), nullptr);
  EXPECT_FALSE(calls.addEntry(15));
  EXPECT_TRUE(calls.addEntry(9));
  EXPECT_EQ(calls.searchEntry(9), 3);
  EXPECT_FALSE(calls.removeEntry(99));
  EXPECT_TRUE(calls.removeEntry(12));
  EXPECT_EQ(calls.searchEntry(15), 0);
  calls.setItemList("CALLS ");
  EXPECT_EQ(calls.count(), 0u);
}

// The controller's tracked calls are changed by one thread and walked by others.
TEST_F(SkypeManagerTest, TrackedCallsCanBeWalkedWhileTheyChange) {
  auto manager = makeManager();
  auto calls = manager->createCallList();
  std::atomic<bool> stop{false};
  foundation::Thread changer([&] {
    for (uint32_t round = 0; round < 2000; ++round) {
      calls->addEntry(round % 50);
      calls->removeEntry((round * 7) % 50);
    }
    stop = true;
  });
  size_t walked = 0;
  while (!stop) {
    for (const auto& call : calls->allCalls()) walked += call->callID() < 50 ? 1 : 1000000;
  }
  changer.join();
  EXPECT_LT(walked, 1000000u);
}

TEST_F(SkypeManagerTest, HistoryRefreshesReportCompletionWhenComplete) {
  makeWorld();
  auto manager = loadedManager();
  controller.take();
  // The history is cleared: the refresh removes both calls and brings none, complete at once.
  size_t before = sim->commands().size();
  sim->calls().clearHistory();
  runFor(2);
  EXPECT_EQ(controller.take(), std::vector<std::string>{"12 0 -"});
  EXPECT_EQ(commandsSince(before), std::vector<std::string>{"SEARCH CALLS"});
  EXPECT_EQ(manager->getSkypeCallList()->getAllCallListCount(), 0u);

  // A new call: its status is reported, the refresh brings it and asks for its properties, and
  // the history is complete once they are in (not before).
  before = sim->commands().size();
  const int id = sim->calls().incomingCall("alice");
  const std::string ringing = "0 4 " + std::to_string(id);
  runFor(2);
  const std::string call = "GET CALL " + std::to_string(id);
  EXPECT_EQ(commandsSince(before), (std::vector<std::string>{"SEARCH CALLS", call + " TYPE", call + " PARTNER_HANDLE",
                                                             call + " STATUS", call + " CONF_ID",
                                                             call + " CONF_PARTICIPANTS_COUNT"}));
  EXPECT_EQ(controller.take(), (std::vector<std::string>{ringing, ringing, "12 0 -"}));
  EXPECT_EQ(manager->isUpdateCallsList(), SkypeManager::kComplete);
}

TEST_F(SkypeManagerTest, ListWorkersReportTheirResults) {
  makeWorld();
  auto manager = loadedManager();
  controller.take();

  manager->sendAsyncCommand("SET CALL 7 SEEN");
  runFor(1);
  manager->queryCountOfMissCalls();
  runFor(1);
  EXPECT_EQ(controller.take(), std::vector<std::string>{"13 0 -"});  // an empty answer counts 0

  auto entry = manager->getSkypeCallList()->getSkypeCallformAllCallList(7);
  ASSERT_TRUE(entry);
  manager->queryCallDateTimeByID(entry);
  runFor(1);
  EXPECT_EQ(controller.take(), std::vector<std::string>{"15 0 \"" + std::to_string(sim->calls().call(7)->timestamp) + "\""});

  manager->removeSkypeContacts();
  EXPECT_EQ(controller.take(), std::vector<std::string>{"6 0 2"});
  EXPECT_TRUE(manager->getContactList()->getSkypeUserList().empty());

  // After the lists were dropped, a contact refresh starts a new model and asks for everyone.
  manager->ClearAllData();
  EXPECT_FALSE(manager->getContactList());
  const size_t before = sim->commands().size();
  manager->updateContacts();
  runFor(2);
  EXPECT_EQ(commandsSince(before),
            (std::vector<std::string>{"SEARCH FRIENDS", "GET USER alice DISPLAYNAME", "GET USER alice ONLINESTATUS",
                                      "GET USER bob DISPLAYNAME", "GET USER bob ONLINESTATUS",
                                      "GET USER +15550100 DISPLAYNAME", "GET USER +15550100 ONLINESTATUS",
                                      // an empty display name: the full name, asked when it comes in
                                      "GET USER bob FULLNAME", "GET USER +15550100 FULLNAME"}));
  EXPECT_EQ(manager->getOnScreenName("bob"), "Bob Jones");

  // Skype gone: a worker's request fails and it reports nothing.
  sim->goAway();
  runFor(1);
  manager->queryCountOfMissCalls();
  runFor(10);
  EXPECT_EQ(controller.take(), std::vector<std::string>{});
}

// A client that sends, faster than any refresh runs, texts that each ask for one (the history
// changed, the status of a call or the type of a voicemail the lists do not know) gets one refresh
// of each list at a time, and one more for all that asked meanwhile: the threads stay few, and the
// searches end soon after the texts do.
TEST_F(SkypeManagerTest, RefreshesAskedForWhileOneRunsAreMergedIntoTheNextOne) {
  makeWorld();
  auto manager = loadedManager();
  const size_t threads = threadsOfThisProcess();
  // 500 texts a second for 4 s, five every 10 ms, of the three kinds in turn.
  int sent = 0;
  auto flood = foundation::Timer::scheduled(std::chrono::milliseconds(10), true, [&](foundation::Timer& timer) {
    for (int i = 0; i < 5; ++i, ++sent) {
      const std::string id = std::to_string(900000 + sent);
      sim->notify(sent % 3 == 0 ? "CALLHISTORYCHANGED"
                  : sent % 3 == 1 ? "CALL " + id + " STATUS INPROGRESS"
                                  : "VOICEMAIL " + id + " TYPE INCOMING");
    }
    if (sent >= 2000) timer.invalidate();
  });
  size_t most = threads;
  // The queue is read as it empties: a worker between two of its requests may queue the next one
  // right after, so its idleness is not asked again once the wait is over.
  const bool drained = runUntil([&] {
    most = std::max(most, threadsOfThisProcess());
    return most > threads + 8 || (sent >= 2000 && manager->getSkypeMessageQueue()->idle());
  });
  flood->invalidate();
  // A thread of each kind, and one more of each that is on its way out.
  ASSERT_LE(most, threads + 8) << "threads while the texts came";
  ASSERT_TRUE(drained) << "the texts were still waiting a minute after they began";

  // Once the texts have been handled, what was asked for last runs, and nothing more.
  runFor(5);
  const size_t before = sim->commands().size();
  runFor(5);
  EXPECT_EQ(commandsSince(before), std::vector<std::string>{});
  // The lists are still what Skype has.
  EXPECT_EQ(manager->getSkypeCallList()->getAllCallListCount(), 2u);
  EXPECT_EQ(manager->getSkypeVMList()->getVMCount(), 1u);
}

}  // namespace
