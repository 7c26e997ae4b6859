// The Skype contact records and the contact list panel that a keypad handset drives.
#include <gtest/gtest.h>

#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/KROUserListPanelController.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"
#include "tests/controlcenter/core/RecordingViews.h"

using foundation::seconds;
using kavro::test::Texts;
using kro::KROSkypeUser;

namespace {

class ContactPanelTest : public kavro::test::ControlCenterFixture {
 protected:
  void SetUp() override {
    ControlCenterFixture::SetUp();
    start();
    foundation::NotificationCenter::defaultCenter().addObserver(this, "SkypeUserInfoChanged", [this](const auto& n) {
      changed.push_back(std::any_cast<std::shared_ptr<KROSkypeUser>>(n.object));
    });
  }
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  // Texts from Skype, as notifications.
  void skypeSays(const Texts& texts) {
    for (const auto& text : texts) skype->notify(text);
    loop.runFor(seconds(0.01));
  }
  const kro::KROSkypeUserList::List& users() { return skypeController->userList(); }
  // The panel, loaded.
  void loadPanel() {
    view.controller = &panel;
    panel.connect(&view);
    panel.awakeFromNib();
  }
  void post(const char* name) {
    foundation::NotificationCenter::defaultCenter().post(name);
    loop.runFor(seconds(0.01));
  }
  // A contact known under its handle with that status.
  Texts contact(const std::string& handle, const std::string& status, const std::string& name = {}) {
    Texts texts{"USER " + handle + " ONLINESTATUS " + status};
    if (!name.empty()) texts.push_back("USER " + handle + " FULLNAME " + name);
    return texts;
  }

  std::vector<std::shared_ptr<KROSkypeUser>> changed;
  kro::KROUserListPanelController panel;
  kavro::test::RecordingUserListPanel view;
};

}  // namespace

// Each "USER" text updates one field of the record of its handle (made by whichever property
// comes first) and is announced; values keep their spaces; words outside the tables change
// nothing, an unknown status word is status 0.
TEST_F(ContactPanelTest, UserTextsUpdateTheRecords) {
  skypeSays({"USER bob FULLNAME Robert de la Cruz"});
  ASSERT_EQ(users().count("bob"), 1u);
  const auto bob = users().at("bob");
  EXPECT_EQ(bob->handle(), "bob");
  EXPECT_EQ(bob->fullName(), "Robert de la Cruz");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], bob);

  struct Case {
    std::string text;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"USER bob SEX MALE", [&] { return bob->sex() == KROSkypeUser::kSexMale; }},
      {"USER bob SEX UNKNOWN", [&] { return bob->sex() == KROSkypeUser::kSexMale; }},
      {"USER bob SEX FEMALE", [&] { return bob->sex() == KROSkypeUser::kSexFemale; }},
      {"USER bob BIRTHDAY 19700101", [&] { return bob->birthday() == "19700101"; }},
      {"USER bob ONLINESTATUS DND", [&] { return bob->userOnlineStatus() == KROSkypeUser::kStatusDND; }},
      {"USER bob ONLINESTATUS SKYPEOUT", [&] { return bob->userOnlineStatus() == KROSkypeUser::kStatusSkypeOut; }},
      {"USER bob ONLINESTATUS SKYPEME", [&] { return bob->userOnlineStatus() == KROSkypeUser::kStatusUnknown; }},
      {"USER bob DISPLAYNAME Bobby", [&] { return bob->displayName() == "Bobby"; }},
      {"USER bob MOOD_TEXT out to lunch", [&] { return bob->displayName() == "Bobby" && bob->fullName(); }},
      {"USER bob FULLNAME ", [&] { return !bob->fullName(); }},  // an empty value is none
  };
  for (const auto& c : cases) {
    skypeSays({c.text});
    EXPECT_TRUE(c.holds()) << c.text;
  }
  // Fewer than four words: nothing at all.
  changed.clear();
  skypeSays({"USER carol FULLNAME", "USER carol"});
  EXPECT_EQ(users().count("carol"), 0u);
  EXPECT_TRUE(changed.empty());
}

TEST_F(ContactPanelTest, NamesAndTheirOrder) {
  KROSkypeUser user("zed");
  EXPECT_EQ(user.name(), "zed");
  user.setFullName("Zachary Young");
  EXPECT_EQ(user.name(), "Zachary Young");
  user.setDisplayName("ann");
  EXPECT_EQ(user.name(), "ann");
  EXPECT_LT(user.compareByName(KROSkypeUser("Bert")), 0);  // letter case does not count
  EXPECT_EQ(KROSkypeUser("BERT").compareByName(KROSkypeUser("bert")), 0);
  EXPECT_GT(KROSkypeUser("bertram").compareByName(KROSkypeUser("Bert")), 0);
}

// The outline: reachable contacts, then SkypeOut contacts, each sorted by name; offline and
// unknown contacts left out; rebuilt on every update, so a contact moves between groups.
TEST_F(ContactPanelTest, OutlineGroupsAndSortsTheContacts) {
  Texts texts;
  for (const auto& part : {contact("dave", "ONLINE", "dave Miller"), contact("amy", "AWAY", "Amy Chen"),
                           contact("carl", "OFFLINE", "Carl"), contact("+15550100", "SKYPEOUT", "Office"),
                           contact("eve", "NA"), contact("bo", "DND", "bo")})
    texts.insert(texts.end(), part.begin(), part.end());
  skypeSays(texts);
  loadPanel();
  EXPECT_EQ(view.rows, (Texts{"Contacts", "  Skype Contacts", "    Amy Chen", "    bo", "    dave Miller", "    eve",
                              "  SkypeOut Contacts", "    Office"}));
  EXPECT_FALSE(panel.shouldSelectRow(1));
  EXPECT_TRUE(panel.shouldSelectRow(2));

  skypeSays({"USER eve ONLINESTATUS SKYPEOUT", "USER amy ONLINESTATUS WHATEVER"});
  EXPECT_EQ(view.rows, (Texts{"Contacts", "  Skype Contacts", "    bo", "    dave Miller", "  SkypeOut Contacts",
                              "    eve", "    Office"}));
}

// The search text selects the first contact whose name begins with it, in any letter case,
// reachable contacts before SkypeOut ones; no match or no text changes nothing.
TEST_F(ContactPanelTest, SearchSelectsTheFirstMatch) {
  Texts texts;
  for (const auto& part : {contact("x1", "SKYPEOUT", "Dan Office"), contact("x2", "ONLINE", "Anna"),
                           contact("x3", "ONLINE", "daniel"), contact("x4", "ONLINE", "Dana")})
    texts.insert(texts.end(), part.begin(), part.end());
  skypeSays(texts);
  loadPanel();
  view.search = "DA";
  panel.searchUser();
  EXPECT_EQ(view.selectedText(), "    Dana");
  EXPECT_EQ(view.scrolledTo, view.selected);
  view.search = "dan o";
  panel.searchUser();
  EXPECT_EQ(view.selectedText(), "    Dan Office");
  view.search = "zz";
  panel.searchUser();
  EXPECT_EQ(view.selectedText(), "    Dan Office");
}

// The handset's keys: the list key toggles the panel, the cursor keys move the selection (group
// rows included) while it shows, Yes calls the selected contact and the chat key opens a chat
// with it or folds a group; with the panel hidden they do nothing.
TEST_F(ContactPanelTest, HandsetKeysDriveThePanel) {
  Texts texts;
  for (const auto& part : {contact("amy", "ONLINE", "Amy"), contact("+15550100", "SKYPEOUT", "Office")})
    texts.insert(texts.end(), part.begin(), part.end());
  skypeSays(texts);
  loadPanel();
  skype->clear();

  post("UserListCursorDown");
  post("DialOut");
  EXPECT_EQ(view.selected, -1);
  EXPECT_TRUE(skype->texts().empty());

  post("Kite1UserListClicked");
  EXPECT_EQ(view.activity, (Texts{"activated", "shown"}));
  post("UserListCursorUp");
  EXPECT_EQ(view.selected, -1);
  for (int32_t row : {0, 1, 2}) {
    post("UserListCursorDown");
    EXPECT_EQ(view.selected, row);
  }
  post("DialOut");
  post("OpenChatWindow");
  EXPECT_EQ(skype->texts(), (Texts{"CALL amy", "OPEN CHAT amy"}));

  for (int i = 0; i < 3; ++i) post("UserListCursorDown");
  EXPECT_EQ(view.selectedText(), "    Office");
  post("UserListCursorDown");  // the last row stays
  EXPECT_EQ(view.selectedText(), "    Office");

  // The chat key on a group row folds it and unfolds it again; Yes there calls nobody.
  post("UserListCursorUp");
  ASSERT_EQ(view.selectedText(), "  SkypeOut Contacts");
  skype->clear();
  post("DialOut");
  post("OpenChatWindow");
  EXPECT_EQ(view.rows.back(), "  SkypeOut Contacts");
  post("OpenChatWindow");
  EXPECT_EQ(view.rows.back(), "    Office");
  EXPECT_TRUE(skype->texts().empty());

  post("Kite1UserListClicked");
  EXPECT_FALSE(view.visible);
  post("UserListCursorUp");
  EXPECT_EQ(view.selectedText(), "  SkypeOut Contacts");
}
