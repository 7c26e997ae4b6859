// The contacts: the group chooser, the browser's order (online first, then by name), the
// first-letter search typed as on a phone keypad, the jumps, the next group, calling, and
// refreshes while contacts change.
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ContactListSelectScreen.h"
#include "controlcenter/screens/IdleScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

constexpr int32_t kAway = 0, kOffline = 4, kOnline = 5, kSkypeOut = 7;

class ContactScreensTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    manager = makeRegisteredManager();
  }

  // Three online, three offline, one SkypeOut contact; two groups of the user's own.
  void fileContacts() {
    for (const auto& group : {std::pair{"11", "Family"}, std::pair{"12", "Work"}}) {
      auto custom = std::make_shared<groupInfo>();
      custom->setHandle(group.first);
      custom->setName(group.second);
      custom->setCandidateContacts(std::string(group.first) == "11" ? std::vector<std::string>{"dora", "bea"}
                                                                     : std::vector<std::string>{"carl"});
      model->customGroups()[group.first] = custom;
    }
    const std::tuple<const char*, const char*, int32_t> contacts[] = {
        {"carl", "carl", kOnline},        {"abel", "Abel", kAway},   {"zoe", "Zoe", kOnline},
        {"bea", "bea", kOffline},         {"dora", "Dora", kOffline}, {"wang", "王小明", kOffline},
        {"+15551234", "Kebab", kSkypeOut},
    };
    for (const auto& [handle, name, status] : contacts) model->classifyContact(makeContact(handle, name, status));
  }

  std::shared_ptr<ContactListScreen> openGroup(int32_t group) {
    auto screen = std::make_shared<ContactListScreen>(group);
    manager->pushScreen(screen);
    return screen;
  }

  std::string handleUnder(const ContactListScreen& list) const {
    return entryUnder(list.sortedContactHandles(), list.currentContact()).value_or("(none)");
  }

  SkypeController* model = SkypeController::getInstance();
  std::shared_ptr<ScreenManager> manager;
};

}  // namespace

TEST_F(ContactScreensTest, AllContactsListTheOnlineOnesFirstThenByName) {
  fileContacts();
  auto all = openGroup(ContactListScreen::kAllContacts);
  EXPECT_EQ(all->sortedContactHandles(), (Texts{"abel", "carl", "zoe", "bea", "dora", "wang", "+15551234"}));
  EXPECT_EQ(all->currentGroupName(), "All");
  EXPECT_EQ(openGroup(ContactListScreen::kSkypeOutContacts)->sortedContactHandles(), Texts{"+15551234"});
  auto family = openGroup(ContactListScreen::kFirstCustomGroup);
  EXPECT_EQ(family->currentGroupName(), "Family");
  EXPECT_EQ(family->sortedContactHandles(), (Texts{"bea", "dora"}));
}

TEST_F(ContactScreensTest, ListStepsThroughEveryGroupAndBackToAll) {
  fileContacts();
  manager->onLeftMenu();
  manager->onDown();
  manager->onLeftMenu();  // menu entry 1: the group chooser
  ASSERT_TRUE((stackIs<IdleScreen, MenuScreen, ContactListSelectScreen>(*manager)));
  auto& chooser = static_cast<ContactListSelectScreen&>(*manager->screenStack().back());
  EXPECT_EQ(chooser.items(), (Texts{"All", "SkypeOut", "Family", "Work", "=============="}));
  manager->onUp();
  EXPECT_EQ(chooser.currentGroup(), 3);
  manager->onLeftMenu();
  auto& list = static_cast<ContactListScreen&>(*manager->screenStack().back());
  EXPECT_EQ(list.currentGroupName(), "Work");
  Texts names;
  for (int i = 0; i < 4; ++i) {
    manager->onDown();  // away from the first, which List comes back to
    manager->onList();
    names.push_back(list.currentGroupName() + ":" + handleUnder(list));
  }
  EXPECT_EQ(names, (Texts{"All:abel", "SkypeOut:+15551234", "Family:bea", "Work:carl"}));
}

TEST_F(ContactScreensTest, MultiTapSearchStepsThroughEachKeysLetters) {
  struct Case {
    const char* keys;      // digits pressed in turn
    const char* searchKey;  // the letter chosen after the last one
    const char* found;      // the contact under the cursor then
  };
  const Case cases[] = {
      {"7", "P", "abel"},     // no match: the cursor stays
      {"7777", "S", "abel"},
      {"77777", "P", "abel"},  // after its last letter, the key starts again
      {"722", "B", "bea"},     // another key starts at its first letter; b matches either case
      {"2", "A", "abel"},
      {"222", "C", "carl"},
      {"3", "D", "dora"},
      {"999", "Y", "abel"},
      {"9999", "Z", "zoe"},
      {"1111", "1", "abel"},   // "!", "@", "?", "1"
      {"30", "D", "dora"},     // 0 does nothing
  };
  fileContacts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    manager->onNo();
    auto list = openGroup(ContactListScreen::kAllContacts);
    for (const char* k = c.keys; *k; ++k) manager->onDigit(std::string(1, *k));
    EXPECT_EQ(list->currentSearchKey(), c.searchKey);
    EXPECT_EQ(handleUnder(*list), c.found);
  }
}

TEST_F(ContactScreensTest, StarOutAndSharpJump) {
  fileContacts();
  auto all = openGroup(ContactListScreen::kAllContacts);
  manager->onAsterisk();
  EXPECT_EQ(handleUnder(*all), "wang");
  manager->onSharp();
  EXPECT_EQ(handleUnder(*all), "wang");
  manager->onOut();  // past the three online contacts (away counts as online)
  EXPECT_EQ(handleUnder(*all), "bea");
  EXPECT_EQ(all->currentContact(), 3);

  // A group shorter than the online contacts: the cursor stops on its last contact.
  auto family = openGroup(ContactListScreen::kFirstCustomGroup);
  manager->onOut();
  EXPECT_EQ(handleUnder(*family), "dora");
  auto skypeOut = openGroup(ContactListScreen::kSkypeOutContacts);
  const size_t pictures = device->pictures.size();
  manager->onOut();
  manager->onAsterisk();  // no name in another script
  EXPECT_EQ(device->pictures.size(), pictures);
}

TEST_F(ContactScreensTest, UpdatesKeepTheCursorOnItsContactAndDropTheSearch) {
  fileContacts();
  auto all = openGroup(ContactListScreen::kAllContacts);
  manager->onDigit("3");
  ASSERT_EQ(handleUnder(*all), "dora");
  // wang comes online: dora moves down one place, the cursor with her.
  model->skypeNotificationReceived("USER wang ONLINESTATUS ONLINE");
  EXPECT_EQ(handleUnder(*all), "dora");
  EXPECT_EQ(all->currentContact(), 5);
  EXPECT_FALSE(all->currentSearchKey());
  // dora stops being a contact: the cursor keeps its place modulo the new length.
  model->classifyContact(makeContact("dora", "Dora", kOffline, 1));
  all->onContactInfoUpdated(nullptr, *manager);
  EXPECT_EQ(all->currentContact(), 5);
  EXPECT_EQ(handleUnder(*all), "+15551234");
}

TEST_F(ContactScreensTest, CallingNeedsAContactUnderTheCursor) {
  fileContacts();
  openGroup(ContactListScreen::kAllContacts);
  manager->onDown();
  skypeCommands.clear();
  manager->onYes();
  manager->onLeftMenu();
  EXPECT_EQ(skypeCommands, (Texts{"CALL carl", "CALL carl"}));

  auto empty = openGroup(ContactListScreen::kFirstCustomGroup + 5);  // a group that is not there
  skypeCommands.clear();
  for (auto key : {&ScreenManager::onUp, &ScreenManager::onDown, &ScreenManager::onYes, &ScreenManager::onLeftMenu})
    ((*manager).*key)();
  EXPECT_TRUE(skypeCommands.empty());
  EXPECT_EQ(empty->currentContact(), 0);
}

TEST_F(ContactScreensTest, Pictures) {
  fileContacts();
  model->classifyContact(makeContact("max", "Maximilian Alexander Longname", kOnline));
  manager->pushScreen(std::make_shared<ContactListSelectScreen>());
  expectGolden(device->pictures.back(), "contacts_chooser");
  manager->onUp();
  expectGolden(device->pictures.back(), "contacts_chooser_last");
  auto all = openGroup(ContactListScreen::kAllContacts);
  expectGolden(device->pictures.back(), "contacts_away");
  manager->onDigit("6");  // M
  expectGolden(device->pictures.back(), "contacts_long_name");
  openGroup(ContactListScreen::kSkypeOutContacts);
  expectGolden(device->pictures.back(), "contacts_skypeout");
  model->customGroups()["13"] = std::make_shared<groupInfo>();
  model->customGroups()["13"]->setName("Empty");
  openGroup(ContactListScreen::kFirstCustomGroup + 2);
  expectGolden(device->pictures.back(), "contacts_empty");
}

TEST_F(ContactScreensTest, PicturesInTraditionalChinese) {
  useLanguage("zh-Hant");
  fileContacts();
  manager->pushScreen(std::make_shared<ContactListSelectScreen>());
  expectGolden(device->pictures.back(), "contacts_chooser_zh-Hant");
  openGroup(ContactListScreen::kAllContacts);
  manager->onAsterisk();
  expectGolden(device->pictures.back(), "contacts_chinese_name_zh-Hant");
  model->skypeDettached();
  openGroup(ContactListScreen::kAllContacts);
  expectGolden(device->pictures.back(), "contacts_empty_zh-Hant");
}
