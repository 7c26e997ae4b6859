// Fields, setters and fallbacks of the screen records, and a group's members.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/groupInfo.h"
#include "controlcenter/screens/vmInfo.h"
#include "platform/foundation/Thread.h"

using namespace screens;

TEST(Records, StartWithTheirInitialValues) {
  const callInfo call;
  EXPECT_EQ(call.type(), 2);  // incoming peer-to-peer until set
  EXPECT_EQ(call.status(), 0);
  EXPECT_FALSE(call.callID() || call.timestamp() || call.partnerHandle() || call.partnerName() || call.confID());
  EXPECT_FALSE(call.seen());
  EXPECT_EQ(call.duration(), 0);
  EXPECT_EQ(call.participantsCount(), 0);

  const contactInfo contact;
  EXPECT_EQ(contact.status(), 3);
  EXPECT_EQ(contact.buddyStatus(), 0);
  EXPECT_FALSE(contact.callForwardable());
  EXPECT_FALSE(contact.handle() || contact.dispName() || contact.fullName());

  const groupInfo group;
  EXPECT_EQ(group.type(), 0);
  EXPECT_FALSE(group.visible());
  EXPECT_FALSE(group.handle() || group.name() || group.candidateContacts());
  EXPECT_TRUE(group.contacts().empty());

  const vmInfo vm;
  EXPECT_EQ(vm.status(), 13);
  EXPECT_EQ(vm.type(), 0);
  EXPECT_EQ(vm.duration(), 0);
  EXPECT_FALSE(vm.vmID() || vm.timestamp() || vm.partnerHandle() || vm.partnerName());
}

// Calls and contacts never hold the empty text; voicemails and groups keep what they are given.
TEST(Records, EmptyTextBecomesAbsentOnlyForCallsAndContacts) {
  callInfo call;
  contactInfo contact;
  vmInfo vm;
  groupInfo group;
  const Text empty = std::string();

  call.setCallID(empty), call.setTimestamp(empty), call.setPartnerHandle(empty);
  call.setPartnerName(empty), call.setConfID(empty);
  EXPECT_FALSE(call.callID() || call.timestamp() || call.partnerHandle() || call.partnerName() || call.confID());

  contact.setHandle(empty), contact.setDispName(empty), contact.setFullName(empty);
  EXPECT_FALSE(contact.handle() || contact.dispName() || contact.fullName());

  vm.setVmID(empty), vm.setTimestamp(empty), vm.setPartnerHandle(empty);
  EXPECT_EQ(vm.vmID(), empty);
  EXPECT_EQ(vm.timestamp(), empty);
  EXPECT_EQ(vm.partnerHandle(), empty);

  group.setHandle(empty), group.setName(empty);
  group.setCandidateContacts(std::vector<std::string>{});
  EXPECT_EQ(group.handle(), empty);
  EXPECT_EQ(group.name(), empty);
  ASSERT_TRUE(group.candidateContacts());
  EXPECT_TRUE(group.candidateContacts()->empty());

  // And every text setter stores real text and takes the absent text back.
  call.setConfID(std::string("0"));
  EXPECT_EQ(call.confID(), "0");
  call.setConfID(std::nullopt);
  EXPECT_FALSE(call.confID());
  vm.setVmID(std::nullopt);
  EXPECT_FALSE(vm.vmID());
}

TEST(Records, PartnerNameFallsBackToTheHandle) {
  struct Case {
    Text handle, name, shown;
  };
  const Case cases[] = {
      {"alice", "Alice A.", "Alice A."},
      {"alice", std::string(), "alice"},
      {"alice", std::nullopt, "alice"},
      {"+15551234", std::nullopt, "+15551234"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    callInfo call;
    call.setPartnerHandle(c.handle);
    call.setPartnerName(c.name);
    EXPECT_EQ(call.partnerName(), c.shown) << c.handle.value_or("(none)");
    vmInfo vm;
    vm.setPartnerHandle(c.handle);
    vm.setPartnerName(c.name);
    EXPECT_EQ(vm.partnerName(), c.shown) << c.handle.value_or("(none)");
  }
  // A voicemail keeps an empty handle, and shows it when there is no name.
  vmInfo vm;
  vm.setPartnerHandle(std::string());
  EXPECT_EQ(vm.partnerName(), std::string());
}

TEST(Records, CanocalNameIsDisplayThenFullNameThenHandle) {
  struct Case {
    Text dispName, fullName, handle;
    std::string shown;
  };
  const Case cases[] = {
      {"Bea", "Beatrice Smith", "bea.s", "Bea"},
      {std::string(), "Beatrice Smith", "bea.s", "Beatrice Smith"},
      {std::nullopt, std::string(), "bea.s", "bea.s"},
      {std::nullopt, std::nullopt, std::nullopt, "Retriving..."},
      {std::string(), std::string(), std::string(), "Retriving..."},
  };
  for (const Case& c : cases) {
    contactInfo contact;
    contact.setDispName(c.dispName);
    contact.setFullName(c.fullName);
    contact.setHandle(c.handle);
    EXPECT_EQ(contact.canocalName(), c.shown);
  }
}

TEST(Records, GroupFilesMembersByHandle) {
  groupInfo group;
  const auto contact = [](const std::string& name) {
    auto c = std::make_shared<contactInfo>();
    c->setHandle(name);
    c->setDispName(name);
    return c;
  };
  group.setCandidateContacts(std::vector<std::string>{"carl", "abel", "Bea"});
  EXPECT_TRUE(group.isContactBelongsTo("abel"));
  EXPECT_TRUE(group.isContactBelongsTo("Bea"));
  EXPECT_FALSE(group.isContactBelongsTo("bea"));
  EXPECT_FALSE(group.isContactBelongsTo("ab"));

  group.addContact("carl", contact("carl"));
  group.addContact("Bea", contact("Bea"));
  group.addContact("abel", contact("abel"));
  EXPECT_EQ(group.sortedContactHandles(), (std::vector<std::string>{"abel", "Bea", "carl"}));

  // A later record replaces the older one under the same handle.
  auto renamed = contact("carl");
  renamed->setDispName(std::string("Aaron"));
  group.addContact("carl", renamed);
  EXPECT_EQ(group.contacts().size(), 3u);
  EXPECT_EQ(group.contacts().at("carl"), renamed);
  EXPECT_EQ(group.sortedContactHandles(), (std::vector<std::string>{"carl", "abel", "Bea"}));

  group.removeContact("abel");
  group.removeContact("nobody");
  EXPECT_EQ(group.sortedContactHandles(), (std::vector<std::string>{"carl", "Bea"}));
  // Filing never touches the candidates.
  EXPECT_TRUE(group.isContactBelongsTo("abel"));
}

TEST(Records, GroupWithoutCandidatesHasNoMembersByName) {
  groupInfo group;
  EXPECT_FALSE(group.isContactBelongsTo("abel"));
  EXPECT_FALSE(group.isContactBelongsTo(""));
}

// The history thread files call records that the main thread updates from notifications; the
// texts must never be seen half-written. Meaningful under the sanitizer builds.
TEST(Records, CallRecordIsSafeToShareBetweenThreads) {
  auto call = std::make_shared<callInfo>();
  const std::string shortName = "a";
  const std::string longName(200, 'b');
  std::atomic<bool> done = false;
  foundation::Thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      call->setPartnerName(i % 2 ? shortName : longName);
      call->setStatus(i % 23);
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    const Text name = call->partnerName();
    ASSERT_TRUE(name == shortName || name == longName || !name);
    ASSERT_LT(call->status(), 23);
    ++reads;
  }
  writer.join();
  EXPECT_EQ(call->partnerName(), shortName);
}
