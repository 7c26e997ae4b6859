// The Skype manager against the Skype client simulator: the attach and the first loading, what
// each notification is reported as and what it asks for next, every command's text, the list
// workers, and malformed texts.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/foundation/Thread.h"
#include "tests/console/skype/SkypeLayerFixture.h"

using foundation::Clock;
using kavro::test::RecordingController;
using kite2::SkypeManager;

namespace {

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

}  // namespace
