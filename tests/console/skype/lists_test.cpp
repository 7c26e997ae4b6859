// The process-wide lists: call history, contacts, groups and voicemails, filled from search
// answers and refreshed.
#include <gtest/gtest.h>

#include "console/skype/SkypeCallsList.h"
#include "console/skype/SkypeContacts.h"
#include "console/skype/SkypeContactsGroup.h"
#include "console/skype/SkypeVMList.h"

using namespace kite2;

namespace {

std::vector<uint32_t> ids(const SkypeCallsList& history) {
  std::vector<uint32_t> all;
  for (const auto& call : history.getAllCallArray()) all.push_back(call->getCallID());
  return all;
}

std::vector<uint32_t> ids(const SkypeCallsList::List& view) {
  std::vector<uint32_t> all;
  for (const auto& call : view) all.push_back(call->getCallID());
  return all;
}

TEST(SkypeCallsList, RefreshKeepsDescendingOrderAndCountsWhatWentAway) {
  SkypeCallsList history;
  history.pharseCallIdandQueryinfo("20, 15, 12, 9");
  ASSERT_EQ(ids(history), (std::vector<uint32_t>{20, 15, 12, 9}));

  struct Step {
    const char* answer;
    uint32_t removed;
    std::vector<uint32_t> after;
  } steps[] = {
      {"20, 9", 2, {20, 9}},              // two neighbours no longer named
      {"25, 20, 9, 3", 0, {25, 20, 9, 3}},  // above every id: first; below every id: last
      {"25, 20, 11, 9, 3", 0, {25, 20, 11, 9, 3}},
      {"7", 5, {7}},                      // a lone one-digit id is a call like any other
      {" ", 1, {}},                       // no id: everything goes
  };
  for (const Step& s : steps) {
    EXPECT_EQ(history.pharseCallIdandQueryinfoforUpdate(s.answer), s.removed) << s.answer;
    EXPECT_EQ(ids(history), s.after) << s.answer;
  }
  history.pharseCallIdandQueryinfo("30, 20");
  EXPECT_EQ(history.pharseCallIdandQueryinfoforUpdate(""), 2u);
  EXPECT_EQ(history.getAllCallListCount(), 0u);
}

TEST(SkypeCallsList, LookupAndInsertPosition) {
  SkypeCallsList history;
  history.pharseCallIdandQueryinfo("20, 15, 9");
  for (auto [id, position] : {std::pair{25u, 0u}, {20u, 0u}, {17u, 1u}, {10u, 2u}, {9u, 2u}, {1u, 3u}})
    EXPECT_EQ(history.SearchPosformAllCallList(id), position) << id;
  EXPECT_EQ(history.getSkypeCallformAllCallList(15)->getCallID(), 15u);
  EXPECT_EQ(history.getSkypeCallformAllCallList(16), nullptr);
  EXPECT_EQ(history.getAllCallListIDbyIndex(5), 0u);
  EXPECT_EQ(history.getAllCallListHandlebyIndex(5), std::nullopt);

  // An id out of descending order is missed by the binary search and found by the scan.
  SkypeCallsList shuffled;
  shuffled.pharseCallIdandQueryinfo("20, 30, 10, 5");
  EXPECT_EQ(shuffled.getSkypeCallformAllCallList(30)->getCallID(), 30u);
  EXPECT_TRUE(shuffled.setAllCallList_ItemHandlebyCallID(30, "alice"));
  EXPECT_FALSE(shuffled.setAllCallList_ItemHandlebyCallID(31, "alice"));
}

TEST(SkypeCallsList, ViewsAndCompleteness) {
  SkypeCallsList history;
  EXPECT_TRUE(history.checkAllItemsUpdateOk());
  history.pharseCallIdandQueryinfo("6, 5, 4, 3, 2");
  struct Entry {
    uint32_t id;
    int32_t type, status;
  } entries[] = {{6, 2, 10}, {5, 0, 9}, {4, 3, 9}, {3, 1, 12}, {2, -1, 9}};
  for (const Entry& e : entries) {
    history.setAllCallList_ItemTypebyCallID(e.id, e.type);
    history.setAllCallList_ItemStatusbyCallID(e.id, e.status);
    history.setAllCallList_ItemHandlebyCallID(e.id, "h" + std::to_string(e.id));
  }
  EXPECT_FALSE(history.checkAllItemsUpdateOk());  // call 2's type is unknown
  history.sortAllCalls();
  EXPECT_EQ(ids(history.getMissedCallArray()), (std::vector<uint32_t>{6}));
  EXPECT_EQ(ids(history.getIncomingCallArray()), (std::vector<uint32_t>{5}));
  EXPECT_EQ(ids(history.getOutgoingCallArray()), (std::vector<uint32_t>{4, 3}));
  history.setAllCallList_ItemTypebyCallID(2, 3);
  EXPECT_TRUE(history.checkAllItemsUpdateOk());
  // The views share the entries of the history.
  history.setAllCallList_ItemStatusbyCallID(6, 9);
  EXPECT_EQ(history.getMissedCallArray()[0]->getStatus(), 9);
}

TEST(SkypeContacts, FillSplitsSkypeOutAndNamesFallBack) {
  SkypeContacts contacts;
  EXPECT_EQ(contacts.initUserHandleListFromString(""), 0u);  // nothing in the answer: no contact
  EXPECT_EQ(contacts.initUserHandleListFromString("alice, +15551234, bob"), 3u);
  EXPECT_EQ(contacts.getSkypeUserList().size(), 2u);
  ASSERT_EQ(contacts.getSkypeOutUserList().size(), 1u);
  EXPECT_EQ(contacts.getSkypeOutUserList()[0]->getHandle(), "+15551234");
  EXPECT_EQ(contacts.updateUserHandleListFromString("alice, carol"), 1u);
  EXPECT_EQ(contacts.updateUserHandleListFromString("x"), 0u);

  contacts.updateDisplayNameForUser("alice", "");
  contacts.updateFullNameForUser("alice", "Alice Smith");
  contacts.updateDisplayNameForUser("bob", "Bobby");
  contacts.updateDisplayNameForUser("nobody", "Ghost");
  const struct {
    std::optional<std::string> handle, name;
  } names[] = {{"alice", "Alice Smith"}, {"bob", "Bobby"}, {"carol", "carol"}, {"stranger", "stranger"},
               {"", std::nullopt},       {std::nullopt, std::nullopt}};
  for (const auto& n : names) EXPECT_EQ(contacts.getOnScreenName(n.handle), n.name) << n.handle.value_or("(none)");

  EXPECT_TRUE(contacts.updateOnlineStatusForUser("bob", 1));
  EXPECT_FALSE(contacts.updateOnlineStatusForUser("nobody", 1));
  EXPECT_EQ(contacts.getOnlineStatus("bob"), 1);
  EXPECT_EQ(contacts.getOnlineStatus("nobody"), 0);
  EXPECT_TRUE(contacts.deleteContact("+15551234"));
  EXPECT_FALSE(contacts.deleteContact("+15551234"));
}

TEST(SkypeContacts, SortPutsOnlineFirstThenNamesRegardlessOfCase) {
  SkypeContacts contacts;
  contacts.initUserHandleListFromString("dora, Carl, bea, adam, +1999");
  contacts.updateOnlineStatusForUser("dora", 1);
  contacts.updateOnlineStatusForUser("bea", 3);
  contacts.sortList(SkypeContacts::kSkypeList);
  std::vector<std::string> order;
  for (const auto& c : contacts.getSkypeUserList()) order.push_back(*c.get()->getHandle());
  EXPECT_EQ(order, (std::vector<std::string>{"bea", "dora", "adam", "Carl"}));
}

TEST(SkypeContactsGroup, RefreshAndMembers) {
  SkypeContactsGroup groups;
  groups.pharseGroupIDandQueryinfo("");  // "GROUPS " and nothing after it
  EXPECT_EQ(groups.getGroupListCount(), 0u);
  EXPECT_TRUE(groups.checkAllItemsUpdateOk());
  groups.pharseGroupIDandQueryinfo("1");  // a lone one-digit id is a group like any other
  EXPECT_EQ(groups.getGroupListCount(), 1u);
  groups.pharseGroupIDandQueryinfoforUpdate("2");
  EXPECT_EQ(groups.getGroupIDbyIndex(0), 2u);
  groups.removeAllObjects();
  groups.pharseGroupIDandQueryinfo("1, 2, 3");
  groups.pharseGroupIDandQueryinfoforUpdate("3, 4");
  ASSERT_EQ(groups.getGroupListCount(), 2u);
  EXPECT_EQ(groups.getGroupIDbyIndex(0), 3u);
  EXPECT_EQ(groups.getGroupIDbyIndex(1), 4u);
  EXPECT_EQ(groups.getGroupIDbyIndex(2), 0u);

  EXPECT_TRUE(groups.setGroupNamebyID(3, "Work mates"));
  EXPECT_TRUE(groups.setUsersListbyID(3, "a"));  // one character: no members
  EXPECT_EQ(groups.searchGroup(3)->getGroupList(), std::vector<std::string>{});
  EXPECT_FALSE(groups.checkAllItemsUpdateOk());
  groups.setGroupNamebyID(4, "Family");
  groups.setUsersListbyID(4, "alice, bob");
  EXPECT_EQ(groups.searchGroup(4)->getGroupList(), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_TRUE(groups.checkAllItemsUpdateOk());
  EXPECT_FALSE(groups.setGroupNamebyID(9, "Nobody"));
  EXPECT_TRUE(groups.deleteItemFromGroupList(3));
  EXPECT_EQ(groups.searchGroupItemIndex(4), 0);
  groups.pharseGroupIDandQueryinfoforUpdate("");
  EXPECT_EQ(groups.getGroupListCount(), 0u);
}

TEST(SkypeVMList, RefreshCountsAndDroppedList) {
  SkypeVMList voicemails;
  voicemails.pharseVMIDandQueryinfo("1, 2, 3");
  const int32_t statuses[] = {2, 0, 4};
  for (uint32_t id = 1; id <= 3; ++id) {
    voicemails.searchVM(id)->setStatus(statuses[id - 1]);
    voicemails.searchVM(id)->setHandle("h");
  }
  EXPECT_EQ(voicemails.getUnPlayedVMCount(), 1u);
  EXPECT_EQ(voicemails.getNotDownloadedVMCount(), 1u);
  EXPECT_EQ(voicemails.getPlayingVMCount(), 1u);
  EXPECT_TRUE(voicemails.checkAllItemsUpdateOk());
  voicemails.pharseGroupIDandQueryinfoforUpdate("3, 5");
  EXPECT_EQ(voicemails.GetVMIDbyIdx(0), 3u);
  EXPECT_EQ(voicemails.GetVMIDbyIdx(1), 5u);
  EXPECT_FALSE(voicemails.checkAllItemsUpdateOk());
  voicemails.pharseGroupIDandQueryinfoforUpdate("");  // an empty reply
  EXPECT_EQ(voicemails.getVMCount(), 0u);

  voicemails.pharseVMIDandQueryinfo("8");
  voicemails.removeListsItem();
  EXPECT_EQ(voicemails.getUnPlayedVMCount(), 0u);
  EXPECT_EQ(voicemails.searchVM(8), nullptr);
  EXPECT_EQ(voicemails.GetVMHandlebyIdx(0), std::nullopt);
}

}  // namespace
